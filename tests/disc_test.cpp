// Opening disc paths on a host without drive letters.
#include "disc/disc.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "messages/root_problems.h"
#include "platform/plain_text.h"
#include "tests/support.h"
#include "tests/texts.h"

namespace {

namespace fs = std::filesystem;

// Makes a temporary folder the root of drive Q, so a disc path such as q:\VX05_PCM\0521.MUS leads
// to VX05_PCM/0521.MUS below `disc`. Members are built before SetUp runs, so `drives` exists
// before the variable is set and can only learn the root when a path is opened.
class DiscPaths : public testing::Test {
  protected:
    void SetUp() override { setenv("VXTRACT_DRIVE_Q", disc.path.c_str(), 1); }
    // The environment belongs to the whole process, so a later test would otherwise inherit this
    // folder as its drive.
    void TearDown() override { unsetenv("VXTRACT_DRIVE_Q"); }
    void put(const std::string& relative, const std::string& bytes) {
        test::write_file(disc.path / relative, bytes);
    }
    // The whole content of a disc file, or "<none>" when it cannot be opened.
    std::string content(const std::string& disc_path) {
        OrFailure<OpenDiscFile> opened = drives.open(disc_path);
        if (opened.failed()) {
            return "<none>";
        }
        std::string bytes;
        // Seven bytes is less than most of the test contents, so reading them takes several calls:
        // "versioned" comes as 7 and then 2 bytes.
        std::array<unsigned char, 7> block;
        DiscRead read{};
        do {
            read = read_disc_file(opened.value().get(), block.data(), block.size());
            // Only the first `read.bytes` bytes of the block are new; after a short read the rest
            // is left over from the block before.
            bytes.append(reinterpret_cast<const char*>(block.data()), read.bytes);
        } while (read.bytes == block.size() && !read.failed);
        return read.failed ? "<failed>" : bytes;
    }

    test::TempDir disc;
    // Each case resolves its drive afresh, as a run does.
    DiscDrives drives;
};

TEST_F(DiscPaths, DriveLetterNamesTheFolderOfItsVariable) {
    put("VX05_PCM/0521.MUS", "sample");
    put("0F80.MUS", "root");
    EXPECT_EQ(content("q:\\VX05_PCM\\0521.MUS"), "sample");
    EXPECT_EQ(content("Q:\\VX05_PCM\\0521.MUS"), "sample");
    EXPECT_EQ(content("q:\\0F80.MUS"), "root");
}

TEST_F(DiscPaths, PathsThatNameNoDrive) {
    // The file exists, so each path below fails because of its own form and not because the disc
    // lacks the file.
    put("VX05_PCM/0521.MUS", "sample");
    // The explicit length of 20 keeps the path that begins with a NUL whole; without it the string
    // would end at that NUL and be empty.
    const std::string paths[] = {
        "1:\\VX05_PCM\\0521.MUS",    " :\\VX05_PCM\\0521.MUS",
        "\n:\\VX05_PCM\\0521.MUS",   std::string("\0:\\VX05_PCM\\0521.MUS", 20),
        "\x82:\\VX05_PCM\\0521.MUS", "q:/VX05_PCM/0521.MUS",
        "q\\VX05_PCM\\0521.MUS",     "q:",
        "q:\\VX05_PCM\\\\0521.MUS",  "q:\\VX05_PCM\\",
    };
    for (const std::string& path : paths) {
        EXPECT_EQ(content(path), "<none>") << path;
    }
}

TEST_F(DiscPaths, OtherDrivesAreNotServedByThisOne) {
    put("VX05_PCM/0521.MUS", "sample");
    // Drive R gets a root that does not exist while Q holds the file, so an answer of "sample"
    // would mean that R had fallen back to Q.
    setenv("VXTRACT_DRIVE_R", "/nonexistent-vxtract-drive", 1);
    EXPECT_EQ(content("r:\\VX05_PCM\\0521.MUS"), "<none>");
    // TearDown clears only Q's variable, so R's has to go here.
    unsetenv("VXTRACT_DRIVE_R");
}

TEST_F(DiscPaths, NamesAreMatchedExactlyThenWithoutCaseThenWithVersion) {
    // These two names differ only in case, so the test needs a file system that keeps them as
    // separate files.
    put("VX05_PCM/0521.MUS", "upper");
    put("VX05_PCM/0521.mus", "lower");
    put("vx06_pcm/0e00.mus", "lower file");
    put("VX07_PCM/0700.MUS;1", "versioned");
    put("vx08_pcm/0800.mus;1", "lower versioned");
    put("VX08_PCM/0801.MUS", "plain");
    put("VX08_PCM/0801.MUS;1", "versioned");
    // Here the plain name differs in case from the one asked for and the versioned name does not.
    // Plain still wins, so ignoring case is tried before adding ;1.
    put("VX08_PCM/0802.mus", "plain");
    put("VX08_PCM/0802.MUS;1", "versioned");
    EXPECT_EQ(content("q:\\VX05_PCM\\0521.MUS"), "upper");
    EXPECT_EQ(content("q:\\VX05_PCM\\0521.mus"), "lower");
    EXPECT_EQ(content("q:\\VX06_PCM\\0E00.MUS"), "lower file");
    EXPECT_EQ(content("q:\\VX07_PCM\\0700.MUS"), "versioned");
    // The file is stored as 0800.mus;1, so finding it takes both steps at once: ignoring case and
    // allowing the version.
    EXPECT_EQ(content("q:\\vx08_pcm\\0800.MUS"), "lower versioned");
    EXPECT_EQ(content("q:\\VX08_PCM\\0801.MUS"), "plain");
    EXPECT_EQ(content("q:\\VX08_PCM\\0802.MUS"), "plain");
}

TEST_F(DiscPaths, CaseVariantsAreChosenInByteOrder) {
    // Neither folder matches VX09_PCM exactly. 'V' (0x56) sorts before 'v' (0x76), so Vx09_Pcm is
    // chosen although it is created second.
    put("vx09_pcm/0a5f.mus", "lower");
    put("Vx09_Pcm/0A5F.mus", "mixed");
    EXPECT_EQ(content("q:\\VX09_PCM\\0A5F.MUS"), "mixed");
}

TEST_F(DiscPaths, VersionSuffixBelongsToFileNamesOnly) {
    put("VX05_PCM;1/0521.MUS", "sample");
    EXPECT_EQ(content("q:\\VX05_PCM\\0521.MUS"), "<none>");
}

TEST_F(DiscPaths, ReadsFillTheBufferUntilTheEnd) {
    std::string bytes = test::counting_bytes(100000);
    put("END_PCM/0E00.MUS", bytes);
    EXPECT_EQ(content("q:\\END_PCM\\0E00.MUS"), bytes);
}

TEST_F(DiscPaths, FolderInPlaceOfAFileFailsToRead) {
    fs::create_directories(disc.path / "END_PCM" / "0E00.MUS");
    EXPECT_EQ(content("q:\\END_PCM\\0E00.MUS"), "<failed>");
}

// How far a walk through a disc file in steps gets, reading or skipping.
struct Walk {
    std::size_t bytes = 0;
    bool failed = false;
    int error = 0;
    bool operator==(const Walk& other) const {
        return bytes == other.bytes && failed == other.failed && error == other.error;
    }
};

Walk walk_through(DiscDrives& drives, const std::string& disc_path, bool skipping) {
    Walk walk;
    OrFailure<OpenDiscFile> opened = drives.open(disc_path);
    if (opened.failed()) {
        // No system error number is -1, so a failed open cannot pass for one of the expected read
        // errors.
        return {0, true, -1};
    }
    DiscFile* file = opened.value().get();
    // The 130000-byte file takes steps of 51200, 51200 and 27600 bytes; the short last one ends
    // the walk.
    std::vector<unsigned char> step(51200);
    DiscRead read{};
    do {
        read = skipping ? skip_disc_file(file, step.size(), step.data())
                        : read_disc_file(file, step.data(), step.size());
        walk.bytes += read.bytes;
    } while (read.bytes == step.size() && !read.failed);
    walk.failed = read.failed;
    walk.error = read.error;
    return walk;
}

// A count by skipping gets as far as reading and fails as reading fails,
// whether the host can splice the file away or it has to be read: a file, a
// file that fails at its first read, a folder, a FIFO.
TEST_F(DiscPaths, SkippingGoesAsFarAsReadingAndFailsAlike) {
    put("VX05_PCM/0521.MUS", test::counting_bytes(130000));
    // This opens normally, but its first read is at address 0, which is not mapped, so it fails
    // with EIO before giving a byte.
    fs::create_symlink("/proc/self/mem", disc.path / "VX05_PCM" / "0522.MUS");
    fs::create_directories(disc.path / "VX05_PCM" / "0523.MUS");
    const fs::path fifo = disc.path / "VX05_PCM" / "0524.MUS";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* disc_path;
        Walk walk;
    };
    const Case cases[] = {
        {"q:\\VX05_PCM\\0521.MUS", {130000, false, 0}},
        {"q:\\VX05_PCM\\0522.MUS", {0, true, EIO}},
        {"q:\\VX05_PCM\\0523.MUS", {0, true, EISDIR}},
        {"q:\\VX05_PCM\\0524.MUS", {70000, false, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.disc_path);
        for (bool skipping : {false, true}) {
            // The FIFO's writer comes once for each walk.
            std::thread writer;
            if (ends_with(c.disc_path, "0524.MUS")) {
                // Opening a FIFO blocks until its other end is opened too, so the writer needs a
                // thread of its own, started before the walk.
                writer = std::thread([&] { test::write_file(fifo, test::counting_bytes(70000)); });
            }
            // An ASSERT would leave the function on failure with the writer not joined, and
            // destroying a joinable thread ends the program.
            EXPECT_EQ(walk_through(drives, c.disc_path, skipping), c.walk) << skipping;
            if (writer.joinable()) {
                writer.join();
            }
        }
    }
}

// Skipping moves the file's position as reading does.
TEST_F(DiscPaths, ReadingAfterASkipGoesOnFromThere) {
    const std::string bytes = test::counting_bytes(100000);
    put("END_PCM/0E00.MUS", bytes);
    OrFailure<OpenDiscFile> opened = drives.open("q:\\END_PCM\\0E00.MUS");
    ASSERT_FALSE(opened.failed());
    DiscFile* file = opened.value().get();
    std::vector<unsigned char> buffer(60000);
    DiscRead skipped = skip_disc_file(file, 60000, buffer.data());
    EXPECT_EQ(skipped.bytes, 60000U);
    // The buffer has room for 60000 bytes but only 40000 are left, so this read also ends short at
    // the end of the file.
    DiscRead read = read_disc_file(file, buffer.data(), buffer.size());
    EXPECT_FALSE(read.failed);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), read.bytes),
              bytes.substr(60000));
}

// Why a disc path is not found, for roots that exist but are not the disc and
// for a disc that lacks the file.
TEST_F(DiscPaths, NotFoundSaysWhereAndWhy) {
    const std::string root = disc.path.string();
    const std::string advice = "; set VXTRACT_DRIVE_Q to the disc's folder, image or device";
    struct Case {
        const char* name;
        std::vector<const char*> files;  // below the root
        std::string disc_path;
        std::string line;
    };
    // One disc folder at the root, in either case, is enough for the root to count as the disc,
    // and the line then names just the file. VX05_PCM.txt inside another folder does not count,
    // while END_PCM one level down makes the line point to its parent.
    const Case cases[] = {
        {"a file missing from the disc",
         {"VX05_PCM/0521.MUS"},
         "q:\\VX05_PCM\\0522.MUS",
         "VX05_PCM/0522.MUS is not in " + root},
        {"a root file missing from the disc",
         {"vx05_pcm/0521.mus"},
         "q:\\0F80.MUS",
         "0F80.MUS is not in " + root},
        {"an empty folder",
         {},
         "q:\\VX05_PCM\\0521.MUS",
         "drive q: " + root + " holds none of the disc's folders (VX00_PCM ... END_PCM)" + advice},
        {"a folder of other things",
         {"notes.txt", "other/VX05_PCM.txt"},
         "q:\\VX05_PCM\\0521.MUS",
         "drive q: " + root + " holds none of the disc's folders (VX00_PCM ... END_PCM)" + advice},
        {"the parent of the disc",
         {"Game Disc/END_PCM/0E00.MUS", "a/b"},
         "q:\\VX05_PCM\\0521.MUS",
         "drive q: " + root + " holds none of the disc's folders (VX00_PCM ... END_PCM), but " +
             root + "/Game Disc does; set VXTRACT_DRIVE_Q to that folder"},
        {"an answer that is no letter",
         {"VX05_PCM/0521.MUS"},
         "1:\\VX05_PCM\\0521.MUS",
         test::not_a_letter_line("1")},
        {"an empty line's newline",
         {"VX05_PCM/0521.MUS"},
         "\n:\\VX05_PCM\\0521.MUS",
         test::not_a_letter_line("\\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is emptied by making it anew under the same path, so the drive variable stays
        // right and no file of an earlier case changes the explanation.
        fs::remove_all(disc.path);
        fs::create_directory(disc.path);
        for (const char* file : c.files) {
            put(file, "x");
        }
        // A new object for each case keeps what was found out about the previous root from
        // deciding this one.
        DiscDrives fresh;
        OrFailure<OpenDiscFile> opened = fresh.open(c.disc_path);
        // The failure is read below, so the case cannot go on if the open succeeded.
        ASSERT_TRUE(opened.failed());
        EXPECT_EQ(opened.failure().failure, Failure::not_found);
        EXPECT_EQ(opened.failure().name, c.disc_path);
        EXPECT_EQ(test::text_of(opened.failure().explanation), c.line);
    }
}

// A file that the host refuses to open: the line names it as the host found
// it and gives the system's reason.
TEST_F(DiscPaths, RefusedFileSaysWhatTheSystemSaid) {
    fs::create_directories(disc.path / "VX05_PCM");
    const fs::path loop = disc.path / "VX05_PCM" / "0521.MUS";
    // The link's target is its own name, looked up in its own folder, so following it never ends
    // and the system answers ELOOP. Unlike removed permissions, this also stops a test run as
    // root.
    fs::create_symlink(loop.filename(), loop);
    OrFailure<OpenDiscFile> opened = drives.open("q:\\VX05_PCM\\0521.MUS");
    ASSERT_TRUE(opened.failed());
    // The entry is there, yet a refused open is reported as not_found too; only the explanation
    // tells it from a missing file.
    EXPECT_EQ(opened.failure().failure, Failure::not_found);
    EXPECT_EQ(test::text_of(opened.failure().explanation),
              "cannot open " + loop.string() + ": " + std::strerror(ELOOP));
}

}  // namespace
