// The CHD reader told which files will be read, as a run tells it the files of
// its range: their hunks are decoded ahead, each once, and no other; an
// interruption at any point of such a run ends its read and leaves no worker.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "image/chd.h"
#include "image/formats.h"
#include "tests/image/chd_fixture.h"

namespace {

using namespace image_test;

const RawFormat mode1{DataMode::mode1, false};

MemoryFile chd_of_fixture(const std::string& options) {
    return MemoryFile{
        chdman_createcd({{"MODE1/2352", raw_track(fixture_iso("--norock"), mode1), 0}}, options)};
}

// A host with no files beside the CHD, which has no parent.
class NoFilesBeside final : public ImageHost {
  public:
    DataFileOpened open_data_file(std::string_view) override {
        return {DataFileRefusal::missing, nullptr, {}, {}};
    }
};

// The CHD as a drive's stack holds it.
ImageStack chd_stack(MemoryFile& file, const ReaderOptions& options) {
    ReaderPointer owned = owned_reader_of(file);
    NoFilesBeside host;
    FormatOpening opening = open_chd_format({owned, "disc.chd", options, host});
    if (!opening.reader || !opening.track) {
        throw std::runtime_error("the fixture's CHD does not open");
    }
    std::optional<Volume> volume = open_volume(opening.reader->view(), *opening.track);
    if (!volume) {
        throw std::runtime_error("the fixture's CHD holds no volume");
    }
    return {std::move(opening.reader), *volume, {}};
}

// Opened so for its volume and its directories alone: decoding nothing
// ahead, it leaves the file to the disc under test.
ReaderOptions without_workers() {
    ReaderOptions options;
    options.no_threads = true;
    return options;
}

// The same with the volume and its directories as another disc of the file
// read them, so that the disc itself has read nothing but its header and map.
ImageStack chd_stack_reading_nothing(MemoryFile& file, const ReaderOptions& options,
                                     const Volume& volume) {
    ReaderPointer owned = owned_reader_of(file);
    NoFilesBeside host;
    FormatOpening opening = open_chd_format({owned, "disc.chd", options, host});
    if (!opening.reader) {
        throw std::runtime_error("the fixture's CHD does not open");
    }
    ImageStack stack{std::move(opening.reader), volume, {}};
    stack.volume.file = stack.reader->view();
    return stack;
}

Extent extent_of(const ImageStack& stack, std::string_view path) {
    const std::optional<Extent> extent = find_file(stack.volume, path_names(path));
    if (!extent) {
        throw std::runtime_error("no " + std::string(path) + " in the fixture's CHD");
    }
    return *extent;
}

// Counts the workers that started and those that ended, each counted as its
// thread ends.
struct WorkerCount {
    std::atomic<int> started{0};
    std::atomic<int> ended{0};
};
struct EndOfWorker {
    WorkerCount* count = nullptr;
    ~EndOfWorker() {
        if (count != nullptr) {
            ++count->ended;
        }
    }
};
thread_local EndOfWorker end_of_worker;

std::function<void()> counted_start(WorkerCount& count) {
    return [&count] {
        ++count.started;
        end_of_worker.count = &count;
    };
}

// In one-frame hunks every sector is a hunk of its own, so no file shares one
// with another: the host reads after the plan are the hunks the files take,
// each once, whatever the order of the reading.
TEST(ChdPlan, TheFilesOfAPlanAreDecodedOnceEachAndNothingElse) {
    MemoryFile file;
    try {
        file = chd_of_fixture("-hs 2448");
    } catch (const ChdmanAborted& aborted) {
        GTEST_SKIP() << aborted.what();
    }
    const ImageStack directories = chd_stack(file, without_workers());
    const std::vector<std::vector<std::string_view>> orders = {
        {"END_PCM/0001.MUS", "0F80.MUS"},
        {"0F80.MUS", "END_PCM/0001.MUS", "VX05_PCM/0521.MUS"},
        {"VX05_PCM/0522.MUS"},
    };
    for (const std::vector<std::string_view>& order : orders) {
        SCOPED_TRACE(order.front());
        std::vector<Extent> planned;
        std::uint64_t sectors = 0;
        for (std::string_view path : order) {
            const Extent extent = extent_of(directories, path);
            planned.insert(planned.end(), 2, extent);  // counted, then copied
            sectors += (extent.size + 2047) / 2048;
        }
        ReaderOptions options;
        options.workers = 4;
        ImageStack stack = chd_stack_reading_nothing(file, options, directories.volume);
        const std::size_t reads_before = file.reads;
        expect_reads(stack, planned);
        for (std::size_t at = 0; at < planned.size(); ++at) {
            const std::string_view path = order[at / 2];
            const WholeRead read = read_whole(stack.volume, planned[at], 51200);
            ASSERT_FALSE(read.failed) << path;
            ASSERT_TRUE(read.bytes == fixture_file(path).content) << path;
        }
        stack.reader.reset();  // the workers end: nothing is decoded after this
        EXPECT_EQ(file.reads - reads_before, sectors);
    }
}

// Workers held at their start while the plan is asked for: the first read
// waits for a hunk that is planned and queued, and the interruption ends it;
// closing the disc then ends every worker.
TEST(ChdPlan, AnInterruptionWhileThePlanIsDecodedEndsTheReadAndEveryWorker) {
    MemoryFile file = chd_of_fixture("");
    const ImageStack directories = chd_stack(file, without_workers());
    const Extent extent = extent_of(directories, "END_PCM/0001.MUS");
    WorkerCount count;
    std::atomic<bool> release{false};
    ReaderOptions options;
    options.workers = 3;
    options.start_worker = [&] {
        counted_start(count)();
        while (!release) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    options.interrupted = [] { return true; };
    ImageStack stack = chd_stack_reading_nothing(file, options, directories.volume);
    expect_reads(stack, {extent, extent});
    Bytes bytes(51200);
    const ImageRead read = read_extent(stack.volume, extent, 0, bytes.data(), bytes.size());
    EXPECT_TRUE(read.failed);
    EXPECT_EQ(read.bytes, 0u);
    EXPECT_EQ(read.fault.kind, ImageFaultKind::interrupted);
    release = true;
    stack.reader.reset();
    EXPECT_EQ(count.started, 3);
    EXPECT_EQ(count.ended, 3);
}

// A run of every fixture file, each read twice in the run's steps, with the
// whole run planned, interrupted before each of its reads in turn: the reads
// before are exact, one after it fails as interrupted or is exact, and
// closing the disc ends every worker.
TEST(ChdPlan, ARunInterruptedAtEveryReadEndsCleanly) {
    MemoryFile file = chd_of_fixture("");
    std::vector<std::pair<const FixtureFile*, Extent>> files;
    std::size_t run_reads = 0;
    {
        ImageStack stack = chd_stack(file, without_workers());
        for (const FixtureFile& fixture : fixture_files()) {
            const Extent extent = extent_of(stack, fixture.path);
            files.push_back({&fixture, extent});
            run_reads += 2 * std::max<std::size_t>(1, (extent.size + 51199) / 51200);
        }
    }
    for (std::size_t interrupt_at = 0; interrupt_at <= run_reads; ++interrupt_at) {
        SCOPED_TRACE(interrupt_at);
        WorkerCount count;
        std::atomic<bool> interruption{false};
        ReaderOptions options;
        options.workers = 3;
        options.start_worker = counted_start(count);
        options.interrupted = [&] { return interruption.load(); };
        ImageStack stack = chd_stack(file, options);
        std::vector<Extent> planned;
        for (const auto& [fixture, extent] : files) {
            planned.insert(planned.end(), 2, extent);
        }
        expect_reads(stack, planned);
        std::size_t reads = 0;
        bool interrupted = false;
        Bytes step(51200);
        for (auto at = files.begin(); at != files.end() && !interrupted; ++at) {
            const Bytes& content = at->first->content;
            for (int pass = 0; pass < 2 && !interrupted; ++pass) {
                std::uint64_t offset = 0;
                do {
                    interruption = reads++ >= interrupt_at;
                    const ImageRead read =
                        read_extent(stack.volume, at->second, offset, step.data(), step.size());
                    ASSERT_TRUE(std::equal(step.begin(), step.begin() + read.bytes,
                                           content.begin() + offset))
                        << at->first->path;
                    if (read.failed) {
                        ASSERT_EQ(read.fault.kind, ImageFaultKind::interrupted);
                        ASSERT_GE(reads, interrupt_at + 1);
                        interrupted = true;
                    }
                    offset += read.bytes;
                } while (!interrupted && offset < content.size());
            }
        }
        stack.reader.reset();
        EXPECT_EQ(count.ended, count.started);
        EXPECT_EQ(count.started, 3);
    }
}

}  // namespace
