// Runs of vxtract whose WAVE file cannot be written: the sample that fails
// leaves no half of its file, only what its name stood for before; the one
// before it stays whole, the run ends there, and the system says why.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/extraction_fixture.h"
#include "tests/support.h"
#include "tests/texts.h"

namespace {

using test::RunResult;

// A small file system mounted for a test, where the test may mount one (it
// needs CAP_SYS_ADMIN), and unmounted after it.
struct SmallMount {
    SmallMount(const fs::path& at, const std::string& options) : point(at) {
        fs::create_directory(point);
        RunResult mounted = test::run_program(
            "mount", {"-t", "tmpfs", "-o", options, "tmpfs", point.string()}, "", "/");
        if (mounted.status == 0) {
            ok = true;
        } else {
            why_not = mounted.err;
        }
    }
    ~SmallMount() {
        if (ok) {
            test::run_program("umount", {point.string()}, "", "/");
        }
    }
    SmallMount(const SmallMount&) = delete;
    SmallMount& operator=(const SmallMount&) = delete;
    fs::path point;
    bool ok = false;
    std::string why_not;
};

void link_to_dev_full(const fs::path& wave) {
    fs::create_symlink("/dev/full", wave);
}

void make_a_folder(const fs::path& wave) {
    fs::create_directory(wave);
}

// Samples 16, 17 and 18 are asked for; 16 fits wherever it is written, and 17
// is the one that fails, but where the folder takes no file at all.
TEST_F(Extraction, FailedWriteLeavesNoHalfFileAndEndsTheRun) {
    constexpr std::size_t first_size = 100000;
    put("VX05_PCM/0520.MUS", test::counting_bytes(first_size));
    put("VX05_PCM/0522.MUS", test::counting_bytes(100));
    struct Case {
        const char* name;
        std::size_t size;           // of sample 17
        const char* mount_options;  // a small file system of its own; none for the work folder
        void (*prepare)(const fs::path& wave);  // what stands at oze_017.wav beforehand
        int failed_number;
        bool at_creation;  // before any byte could be written
        int error;         // under Wine only a reason of its own is looked for
        // What the failed sample's name is afterwards.
        fs::file_type left;
    };
    const Case cases[] = {
        {"a full disk: the name links to /dev/full", 100000, nullptr, link_to_dev_full, 17, false,
         ENOSPC, fs::file_type::symlink},
        {"an empty sample, its header to a full disk", 0, nullptr, link_to_dev_full, 17, false,
         ENOSPC, fs::file_type::symlink},
        {"a folder in the file's place", 100, nullptr, make_a_folder, 17, true, EISDIR,
         fs::file_type::directory},
        // The mounts come last: where none can be made, the test ends there.
        {"a file system that runs out of room", 300000, "size=256k", nullptr, 17, false, ENOSPC,
         fs::file_type::not_found},
        {"a file system that cannot be written", 300000, "ro,size=256k", nullptr, 16, true, EROFS,
         fs::file_type::not_found},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(work.path);
        fs::create_directory(work.path);
        put("VX05_PCM/0521.MUS", test::counting_bytes(c.size));
        fs::path folder = work.path;
        std::optional<SmallMount> mount;
        if (c.mount_options != nullptr) {
            mount.emplace(work.path / "small", c.mount_options);
            if (!mount->ok) {
                GTEST_SKIP() << "no tmpfs can be mounted here: " << mount->why_not;
            }
            folder = mount->point;
        }
        const std::string failed = "oze_0" + std::to_string(c.failed_number) + ".wav";
        if (c.prepare != nullptr) {
            c.prepare(folder / failed);
        }

        RunResult result = test::run_vxtract("q\n5\n16\n18\n", folder, disc.path);

        EXPECT_EQ(result.out, test::range_dialogue(101) + "\nfile write  errror " + failed + "\n");
        const std::size_t failed_size = c.failed_number == 16 ? first_size : c.size;
        const std::string failed_disc_path =
            "q:\\VX05_PCM\\05" + std::to_string(c.failed_number + 4) + ".MUS";
        std::string before =
            c.failed_number == 17
                ? test::sample_progress(16, "q:\\VX05_PCM\\0520.MUS", "oze_016.wav", first_size)
                : "";
        before +=
            "\n-- No." + std::to_string(c.failed_number) + " -- file name = " + failed_disc_path +
            "\ncheckig size ." + test::dots(static_cast<std::int64_t>(failed_size / 51200)) +
            "ok.\nsize = " + std::to_string(failed_size) + " byte\n\nwriting file " + failed +
            " ." +
            (c.at_creation ? ""
                           : test::dots(static_cast<std::int64_t>((failed_size + 51199) / 51200)));
        test::expect_explained(
            result.err, before,
            {"cannot write " + test::host_path(folder / failed) + ": ", c.error});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(fs::symlink_status(folder / failed).type(), c.left);
        EXPECT_FALSE(fs::exists(folder / "oze_018.wav"));
        if (c.failed_number == 17) {
            EXPECT_EQ(test::read_file(folder / "oze_016.wav"),
                      test::wave_bytes(test::counting_bytes(first_size)));
        } else {
            EXPECT_TRUE(test::folder_entries(folder).empty());
        }
    }
}

}  // namespace
