// Runs of vxtract that end on a disc file: one that cannot be listed, read,
// or held in a WAVE file, and one that changes between the size probe and
// the copy.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/extraction_fixture.h"
#include "tests/support.h"
#include "tests/texts.h"

namespace {

using test::RunResult;

// A disc folder that the user may not list: as root, the run is made as
// another user, since root lists every folder.
TEST_F(Extraction, FolderThatCannotBeListedSaysWhy) {
    if (test::under_wine()) {
        GTEST_SKIP() << "Wine's prefix belongs to the user who made it";
    }
    put("VX05_PCM/0521.MUS", test::counting_bytes(10));
    fs::permissions(disc.path, fs::perms::none);
    std::vector<std::string> command = test::vxtract_command();
    if (geteuid() == 0) {
        fs::permissions(work.path, fs::perms::all);
        command.insert(command.begin(),
                       {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    }
    const std::vector<std::string> arguments(command.begin() + 1, command.end());
    RunResult result = test::run_program(command.front(), arguments, "q 5 17 17\n", work.path,
                                         {{"VXTRACT_DRIVE_Q", disc.path.string()}});
    fs::permissions(disc.path, fs::perms::owner_all);
    EXPECT_EQ(result.out, test::range_dialogue(101) + "\nfile not found q:\\VX05_PCM\\0521.MUS\n");
    test::expect_explained(result.err,
                           "\n-- No.17 -- file name = q:\\VX05_PCM\\0521.MUS\ncheckig size .",
                           {"drive q: " + disc.path.string() + " cannot be listed: ", EACCES,
                            "; set VXTRACT_DRIVE_Q to the disc's folder, image or device"});
}

// /proc/self/mem opens on both hosts and fails at its first read.
TEST_F(Extraction, UnreadableDiscFileIsAReadError) {
    fs::create_directories(disc.path / "VX05_PCM");
    fs::create_symlink("/proc/self/mem", disc.path / "VX05_PCM" / "0521.MUS");
    expect_ended_in_probe(run("q\n5\n17\n17\n"), "\nfile read error ", "q:\\VX05_PCM\\0521.MUS",
                          {"cannot read " + shown_disc_file("VX05_PCM/0521.MUS") + ": ", EIO});
}

TEST_F(Extraction, DiscFileOf2GiBIsTooLarge) {
    put_sparse("VX05_PCM/0521.MUS", off_t{1} << 31);
    // Every dot of the 2^31 bytes counted.
    expect_ended_in_probe(run("q\n5\n17\n17\n"), "\nfile too large ", "q:\\VX05_PCM\\0521.MUS",
                          {shown_disc_file("VX05_PCM/0521.MUS") +
                           " holds 2147483648 bytes; a sample may hold at most 2147483647"},
                          test::dots((std::int64_t{1} << 31) / 51200));
}

TEST_F(ChangingDiscFile, SourceShorterAtTheCopyIsAReadError) {
    std::thread writer([&] {
        serve(test::counting_bytes(60000));
        // The WAVE file is created after the size probe has closed the source
        // and before the copy opens it again.
        EXPECT_TRUE(wait_until_writing());
        serve(test::counting_bytes(52000));
    });
    RunResult result = run("q\n5\n17\n17\n");
    writer.join();
    expect_ended_in_copy(
        result, "\nfile read error q:\\VX05_PCM\\0521.MUS\n", ".", "60000", "..",
        {shown_disc_file("VX05_PCM/0521.MUS") + " ended after 52000 of 60000 bytes"});
}

TEST_F(ChangingDiscFile, SourceGoneAtTheCopyLeavesNoFile) {
    std::thread writer([&] { serve(test::counting_bytes(600), true); });
    RunResult result = run("q\n5\n17\n17\n");
    writer.join();
    expect_ended_in_copy(result, "\nfile not found q:\\VX05_PCM\\0521.MUS\n", "", "600", "",
                         {not_on_disc("VX05_PCM/0521.MUS")});
}

// A WAVE file whose name is a link to a regular file: the link stays as it
// was, and what it links to is never written.
TEST_F(ChangingDiscFile, FailureLeavesALinkAtTheNameAndItsTarget) {
    const fs::path target = work.path / "elsewhere.wav";
    const std::string earlier = test::wave_bytes(test::counting_bytes(300));
    test::write_file(target, earlier);
    fs::create_symlink(target, work.path / "oze_017.wav");
    std::thread writer([&] {
        serve(test::counting_bytes(60000));
        EXPECT_TRUE(wait_until_writing());
        serve(test::counting_bytes(52000));
    });
    RunResult result = run("q\n5\n17\n17\n");
    writer.join();
    EXPECT_EQ(result.out, test::range_dialogue(101) + "\nfile read error q:\\VX05_PCM\\0521.MUS\n");
    test::expect_explained(
        result.err,
        "\n-- No.17 -- file name = q:\\VX05_PCM\\0521.MUS\ncheckig size ..ok.\n"
        "size = 60000 byte\n\nwriting file oze_017.wav ...",
        {shown_disc_file("VX05_PCM/0521.MUS") + " ended after 52000 of 60000 bytes"});
    EXPECT_EQ(fs::read_symlink(work.path / "oze_017.wav"), target);
    EXPECT_EQ(test::read_file(target), earlier);
    EXPECT_EQ(test::folder_entries(work.path),
              (std::vector<std::string>{"elsewhere.wav", "oze_017.wav"}));
}

// A disc file that ends early while it is copied, on either host: the file
// that the name held before stays as it was, and no temporary name is left.
TEST_F(Extraction, ReadErrorMidCopyKeepsTheEarlierFile) {
    put_sparse("VX05_PCM/0521.MUS", off_t{600} << 20);
    const std::string earlier = test::wave_bytes(test::counting_bytes(300));
    test::write_file(work.path / "oze_017.wav", earlier);
    RunResult result = run_watched("q\n5\n17\n17\n", [&](int process) {
        // Cut short once the copy has begun.
        EXPECT_TRUE(wait_until_writing(process, 1));
        fs::resize_file(disc.path / "VX05_PCM" / "0521.MUS", 1000);
    });
    EXPECT_EQ(result.out, test::range_dialogue(101) + "\nfile read error q:\\VX05_PCM\\0521.MUS\n");
    EXPECT_TRUE(ends_with(result.err, " of 629145600 bytes\n")) << result.err;
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(test::folder_entries(work.path), std::vector<std::string>{"oze_017.wav"});
    EXPECT_EQ(output("oze_017.wav"), earlier);
}

}  // namespace
