// Runs of vxtract whose WAVE file cannot be written: the sample that fails
// leaves no half of its file, only what its name stood for before; the one
// before it stays whole, the run ends there, and the system says why.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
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
    bool make_read_only() const {
        return test::run_program("mount", {"-o", "remount,ro", point.string()}, "", "/").status ==
               0;
    }
    fs::path point;
    bool ok = false;
    std::string why_not;
};

// Fills the file system of the folder to its last byte.
void fill_up(const fs::path& file) {
    std::ofstream stream(file, std::ios::binary);
    const std::string block(4096, 'f');
    while (stream.write(block.data(), static_cast<std::streamsize>(block.size()))) {
        stream.flush();
    }
}

std::string oze_name(int number) {
    return "oze_0" + std::to_string(number) + ".wav";
}

// What stands at the failing sample's name before the run.
enum class Before { nothing, earlier_file, folder };

// Samples from 16 or 17 to 18 are asked for; 16 fits wherever it is written,
// and 17 is the one that fails, but where the folder takes no file at all.
// What the name held before stays as it was, byte for byte, and no temporary
// name is left.
TEST_F(Extraction, FailedWriteKeepsWhatTheNameHeldAndEndsTheRun) {
    constexpr std::size_t first_size = 100000;
    put("VX05_PCM/0520.MUS", test::counting_bytes(first_size));
    put("VX05_PCM/0522.MUS", test::counting_bytes(100));
    struct Case {
        const char* name;
        std::size_t size;           // of sample 17
        const char* mount_options;  // a small file system of its own; none for the work folder
        bool full;                  // filled up before the run
        bool read_only;             // made read-only before the run
        const char* limits;         // the shell's, set before vxtract starts; none for none
        Before before;
        int first_number;
        int failed_number;
        bool at_creation;  // before any byte could be written
        int error;         // under Wine only a reason of its own is looked for
    };
    const Case cases[] = {
        {"a file larger than the process may write", 300000, nullptr, false, false,
         "ulimit -f 200 && trap '' XFSZ", Before::earlier_file, 16, 17, false, EFBIG},
        {"a folder in the file's place", 100, nullptr, false, false, nullptr, Before::folder, 16,
         17, true, EISDIR},
        // The mounts come last: where none can be made, the test ends there.
        {"a file system that runs out of room", 300000, "size=256k", false, false, nullptr,
         Before::earlier_file, 16, 17, false, ENOSPC},
        {"an empty sample, its header to a full file system", 0, "size=256k", true, false, nullptr,
         Before::earlier_file, 17, 17, false, ENOSPC},
        {"a file system that cannot be written", 300000, "size=256k", false, true, nullptr,
         Before::earlier_file, 16, 16, true, EROFS},
    };
    const std::string earlier = test::wave_bytes(test::counting_bytes(3000));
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
        const std::string failed = oze_name(c.failed_number);
        std::vector<std::string> left;
        if (c.before == Before::earlier_file) {
            test::write_file(folder / failed, earlier);
            left.push_back(failed);
        } else if (c.before == Before::folder) {
            fs::create_directory(folder / failed);
            left.push_back(failed);
        }
        if (c.full) {
            fill_up(folder / "filler");
            left.push_back("filler");
        }
        if (c.read_only) {
            ASSERT_TRUE(mount->make_read_only());
        }
        const std::string answers = "q\n5\n" + std::to_string(c.first_number) + "\n18\n";

        RunResult result;
        if (c.limits != nullptr) {
            std::vector<std::string> arguments{"-c", std::string(c.limits) + " && exec \"$@\"",
                                               "bash"};
            for (const std::string& word : test::vxtract_command()) {
                arguments.push_back(word);
            }
            result = test::run_program("/bin/bash", arguments, answers, folder,
                                       test::vxtract_environment(disc.path));
            result.out = test::from_host_line_ends(result.out);
            result.err = test::from_host_line_ends(result.err);
        } else {
            result = test::run_vxtract(answers, folder, disc.path);
        }

        EXPECT_EQ(result.out, test::range_dialogue(101) + "\nfile write  errror " + failed + "\n");
        const std::size_t failed_size = c.failed_number == 16 ? first_size : c.size;
        const std::string failed_disc_path =
            "q:\\VX05_PCM\\05" + std::to_string(c.failed_number + 4) + ".MUS";
        std::string before;
        for (int number = c.first_number; number < c.failed_number; ++number) {
            before += test::sample_progress(number, "q:\\VX05_PCM\\0520.MUS", oze_name(number),
                                            first_size);
            left.push_back(oze_name(number));
        }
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
        std::sort(left.begin(), left.end());
        EXPECT_EQ(test::folder_entries(folder), left);
        if (c.before == Before::earlier_file) {
            EXPECT_EQ(test::read_file(folder / failed), earlier);
        } else if (c.before == Before::folder) {
            EXPECT_TRUE(fs::is_directory(folder / failed));
        }
        if (c.failed_number == 17 && c.first_number == 16) {
            EXPECT_EQ(test::read_file(folder / "oze_016.wav"),
                      test::wave_bytes(test::counting_bytes(first_size)));
        }
    }
}

}  // namespace
