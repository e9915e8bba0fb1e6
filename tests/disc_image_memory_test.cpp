// The built program under a limit of its address space (prlimit --as) over
// each kind of image: within 256 MiB a run writes what it writes from the
// folder without a limit; below the least that works it ends as a read or
// open failure whose explanation line says that memory ran out, with status
// 1 and no signal. Left out under sanitizers, whose runtimes reserve
// terabytes of address space, and under Wine, whose limits are Windows'.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/disc_image_fixture.h"
#include "tests/sanitizers.h"
#include "tests/texts.h"

namespace {

using namespace disc_image;

constexpr const char* category_10 = "q\n10\n1\n11\n";

// A run with drive Q naming `root` under a limit of `mebibytes`.
Outcome run_limited(const fs::path& root, unsigned mebibytes) {
    test::TempDir work;
    const std::vector<std::string> command = test::vxtract_command();
    std::vector<std::string> arguments{"--as=" + std::to_string(std::uint64_t{mebibytes} << 20)};
    arguments.insert(arguments.end(), command.begin(), command.end());
    test::RunResult result = test::run_program("prlimit", arguments, category_10, work.path,
                                               test::vxtract_environment_for_root(root));
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(work.path)) {
        files[entry.path().filename().string()] = test::read_file(entry.path());
    }
    return {result, files};
}

bool same_run(const Outcome& one, const Outcome& other) {
    return one.result.out == other.result.out && one.result.status == other.result.status &&
           one.files == other.files;
}

// The image kinds that stand for each way of reading: ISO, BIN/CUE, CHD in
// LZMA and in FLAC, ECM. The readers of an ISO and a BIN hold next to no
// memory, libFLAC takes its buffers hunk by hunk beside the run's own, and
// the ECM's index is small, so that the run's buffers or names may be what
// runs out first (which, depends on the standard library): then the run says
// so with its memory message ("error in cinput"), which is no reader's
// failure. The CHD in LZMA takes far more than the run at its open, so its
// reader runs out first under some limit.
struct MemoryKind {
    const char* name;
    bool reader_runs_out_first;
};
const MemoryKind memory_kinds[] = {{"JolietIso", false},
                                   {"Mode1_2352Cue", false},
                                   {"ChdOfMode1_2352", true},
                                   {"ChdOfTheIsoInFlac", false},
                                   {"EcmOfMode1_2352", false}};

void PrintTo(const MemoryKind& kind, std::ostream* out) {
    *out << kind.name;
}

class DiscImageMemory : public testing::TestWithParam<MemoryKind> {
  protected:
    void SetUp() override {
#ifdef VXTRACT_TEST_SANITIZED
        GTEST_SKIP() << "a sanitizer's runtime reserves more address space than any limit";
#endif
        if (test::under_wine()) {
            GTEST_SKIP() << "Wine's address space is no Linux process's";
        }
    }
};

TEST_P(DiscImageMemory, RunWithin256MiBAsFromTheFolder) {
    const Outcome folder = run_on_folder(category_10, tree_folder(Tree::whole));
    ASSERT_EQ(folder.files.size(), 11u);
    const Outcome image = run_limited(image_root(Tree::whole, kind_named(GetParam().name)), 256);
    EXPECT_EQ(image.result.out, folder.result.out);
    EXPECT_EQ(image.result.err, folder.result.err);
    EXPECT_EQ(image.result.status, folder.result.status);
    expect_same_files(image.files, folder.files);
}

// A run that did not work under a limit failed for memory and said so: the
// reader's memory line, or the run's own memory message. Whether it was the
// reader's line.
bool expect_told_short_of_memory(const Outcome& failed, unsigned limit) {
    SCOPED_TRACE(testing::Message() << "at " << limit << " MiB:\n"
                                    << failed.result.out << "\n"
                                    << failed.result.err);
    EXPECT_EQ(failed.result.status, 1);
    const std::string& err = failed.result.err;
    const std::size_t last_line = err.rfind('\n', err.size() - 2);
    const bool reader_said_so =
        err.find("memory ran out", last_line == std::string::npos ? 0 : last_line) !=
        std::string::npos;
    const bool run_said_so =
        failed.result.out.size() >= std::string("error in cinput\n").size() &&
        failed.result.out.compare(failed.result.out.size() - 16, 16, "error in cinput\n") == 0;
    EXPECT_TRUE(reader_said_so || run_said_so);
    EXPECT_EQ(err.find("damaged"), std::string::npos);
    EXPECT_EQ(err.find(" is not in "), std::string::npos);
    return reader_said_so;
}

// The least limit that works, found by halving; every limit tried on the way
// under which the program started and did not work failed for memory and said
// so. (Near the least, whether a run fits may vary from one run to the next
// with where the system places its mappings, so each run is judged as it
// came.)
TEST_P(DiscImageMemory, RunShortOfMemorySaysSo) {
    const fs::path root = image_root(Tree::whole, kind_named(GetParam().name));
    const Outcome folder = run_on_folder(category_10, tree_folder(Tree::whole));
    unsigned works = 256;
    unsigned fails = 1;
    ASSERT_TRUE(same_run(run_limited(root, works), folder));
    int reader_failures = 0;
    while (works - fails > 1) {
        const unsigned middle = (works + fails) / 2;
        const Outcome tried = run_limited(root, middle);
        if (same_run(tried, folder)) {
            works = middle;
        } else if (fails = middle; !tried.result.out.empty()) {
            // (Below a few MiB the loader cannot map the program at all.)
            reader_failures += expect_told_short_of_memory(tried, middle) ? 1 : 0;
        }
    }
    if (GetParam().reader_runs_out_first) {
        EXPECT_GT(reader_failures, 0)
            << "no limit below " << works << " MiB showed the reader's line";
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, DiscImageMemory, testing::ValuesIn(memory_kinds),
                         [](const testing::TestParamInfo<MemoryKind>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
