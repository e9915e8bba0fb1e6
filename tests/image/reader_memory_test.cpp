// Every allocation of opening an image through the table of formats (a
// CHD's map, metadata and parents among them) and reading a file from it,
// made to fail one at a time and from one on: the run reads the file's right bytes or ends with the
// memory fault or problem, never a crash, a damaged hunk or a file that is not there. This
// program's operator new can be told to fail, and, where the C library is glibc and no sanitizer
// brings its own allocator, so can malloc, calloc, realloc and the aligned allocations, for the
// codec libraries.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "image/formats.h"
#include "tests/image/chd_fixture.h"
#include "tests/image/ecm_writer.h"
#include "tests/sanitizers.h"

#if defined(__GLIBC__) && !defined(VXTRACT_TEST_SANITIZED)
#define VXTRACT_TEST_FAILS_MALLOC 1
#endif

namespace {

// Counted while armed: the allocation numbered fail_at fails, and with
// fail_onwards every one after it too.
std::atomic<bool> armed{false};
std::atomic<long> allocations{0};
long fail_at = LONG_MAX;
bool fail_onwards = false;

bool refused() {
    if (!armed.load(std::memory_order_relaxed)) {
        return false;
    }
    const long number = allocations.fetch_add(1, std::memory_order_relaxed) + 1;
    return fail_onwards ? number >= fail_at : number == fail_at;
}

}  // namespace

#ifdef VXTRACT_TEST_FAILS_MALLOC
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* memory, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);

void* malloc(std::size_t size) {
    if (refused()) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    if (refused()) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_calloc(count, size);
}
void* realloc(void* memory, std::size_t size) {
    if (refused()) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_realloc(memory, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
    if (refused()) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** memory, std::size_t alignment, std::size_t size) {
    if (refused()) {
        return ENOMEM;
    }
    *memory = __libc_memalign(alignment, size);
    return *memory == nullptr ? ENOMEM : 0;
}
}
#endif

namespace {

void* allocate(std::size_t size) {
#ifndef VXTRACT_TEST_FAILS_MALLOC
    // malloc counts for itself where it can fail.
    if (refused()) {
        return nullptr;
    }
#endif
    return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

void* operator new(std::size_t size) {
    void* memory = allocate(size);
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    return memory;
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}

namespace {

using namespace image_test;

const RawFormat mode1{DataMode::mode1, false};

// The root and the files beside it, which outlive every stack made of them.
class Folder final : public ImageHost {
  public:
    std::map<std::string, MemoryFile> files;
    DataFileOpened open_data_file(std::string_view written) override {
        const auto found = files.find(std::string(written));
        if (found == files.end()) {
            return {DataFileRefusal::missing, nullptr, std::string(written), {}};
        }
        return {DataFileRefusal::none, owned_reader_of(found->second), std::string(written),
                found->first};
    }
    std::vector<std::string> chd_names() override {
        std::vector<std::string> names;
        for (const auto& [name, file] : files) {
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".chd") == 0) {
                names.push_back(name);
            }
        }
        return names;
    }
    ReaderPointer open_chd_named(const std::string& name) override {
        return owned_reader_of(files.at(name));
    }
};

struct ImageCase {
    const char* name;
    // The root's name, and what it and the files beside it hold.
    std::string root;
    std::map<std::string, Bytes> (*files)();
    bool threads;  // two workers, else the reading thread decodes
};

std::map<std::string, Bytes> chd_in_cd_codecs() {
    // chdman's own choice for raw sectors: LZMA, deflate and FLAC.
    return {
        {"disc.chd", chdman_createcd({{"MODE1/2352", raw_track(fixture_iso(""), mode1), 0}}, "")}};
}
// A child of the same sectors as its parent, read through the parent's hunks.
std::map<std::string, Bytes> chd_and_parent() {
    const std::vector<CueTrack> tracks{{"MODE1/2352", raw_track(fixture_iso(""), mode1), 0}};
    Bytes parent = chdman_createcd(tracks, "");
    Bytes child = chdman_createcd(tracks, "", &parent);
    return {{"parent.chd", std::move(parent)}, {"disc.chd", std::move(child)}};
}
std::map<std::string, Bytes> chd_in_flac() {
    return {{"disc.chd", chdman_createcd({{"MODE1/2048", fixture_iso(""), 0}}, "-c cdfl")}};
}
std::map<std::string, Bytes> iso() {
    return {{"disc.iso", fixture_iso("")}};
}
std::map<std::string, Bytes> ecm() {
    return {{"disc.bin.ecm", encode_ecm(raw_track(fixture_iso(""), mode1))}};
}
std::map<std::string, Bytes> bin_and_cue() {
    return {{"disc.cue", bytes_of("FILE \"disc.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 "
                                  "00:00:00\n")},
            {"disc.bin", raw_track(fixture_iso(""), mode1)}};
}

const ImageCase image_cases[] = {
    {"ChdReadingThread", "disc.chd", chd_in_cd_codecs, false},
    {"ChdWorkers", "disc.chd", chd_in_cd_codecs, true},
    {"ChdInFlacWorkers", "disc.chd", chd_in_flac, true},
    {"ChdChildWorkers", "disc.chd", chd_and_parent, true},
    {"Iso", "disc.iso", iso, false},
    {"BinAndCue", "disc.cue", bin_and_cue, false},
    {"Ecm", "disc.bin.ecm", ecm, false},
};

// What one attempt came to, as the reader said it.
struct Outcome {
    ImageProblem problem = ImageProblem::none;
    bool found = false;
    bool first_lookup_lost = false;               // not found, and not for want of memory
    ImageFaultKind fault = ImageFaultKind::none;  // of the look-up or of the read
    bool read_failed = false;
    std::size_t bytes = 0;
};

// The largest file of the fixture, which crosses several hunks.
const FixtureFile& wanted_file() {
    const FixtureFile* largest = &fixture_files().front();
    for (const FixtureFile& file : fixture_files()) {
        if (file.content.size() > largest->content.size()) {
            largest = &file;
        }
    }
    return *largest;
}

class ReaderMemory : public ::testing::TestWithParam<ImageCase> {
  protected:
    void SetUp() override {
        for (auto& [name, bytes] : GetParam().files()) {
            folder_.files[name] = MemoryFile{std::move(bytes)};
        }
        options_.no_threads = !GetParam().threads;
        options_.workers = 2;
        names_ = path_names(wanted_file().path);
        buffer_.assign(wanted_file().content.size() + 1, 0);
    }

    // Looks the file up twice, as a run looks up the files of its plan and
    // then opens each (the second finds the directories the first kept), and
    // reads it in a run's steps.
    void look_up_and_read(const Volume& volume, Outcome& outcome) {
        ImageFault fault;
        std::optional<Extent> extent = find_file(volume, names_, &fault);
        outcome.first_lookup_lost = !extent && fault.kind != ImageFaultKind::out_of_memory;
        fault = {};
        extent = find_file(volume, names_, &fault);
        outcome.found = extent.has_value();
        outcome.fault = fault.kind;
        constexpr std::size_t step = 51200;
        while (extent && !outcome.read_failed && outcome.bytes < buffer_.size()) {
            const ImageRead read =
                read_extent(volume, *extent, outcome.bytes, buffer_.data() + outcome.bytes, step);
            outcome.bytes += read.bytes;
            outcome.read_failed = read.failed;
            outcome.fault = read.fault.kind;
            if (read.bytes == 0) {
                break;
            }
        }
    }

    // Opens the root through the table and reads the file with allocations
    // counted and failed as the settings say; then, once memory is back, reads
    // it again from the same stack, which must give the right bytes: what ran
    // short once leaves no reader broken. What was wrong, or empty.
    std::string attempt(long fail, bool onwards, bool* memory_fault = nullptr) {
        ReaderPointer root = owned_reader_of(folder_.files.at(GetParam().root));
        Outcome outcome;
        Outcome again;
        fail_at = fail;
        fail_onwards = onwards;
        allocations = 0;
        armed = true;
        OpenedImage opened = open_image(std::move(root), GetParam().root, folder_, options_);
        outcome.problem = opened.problem;
        if (opened.problem == ImageProblem::none) {
            look_up_and_read(opened.stack.volume, outcome);
        }
        armed = false;
        if (memory_fault != nullptr) {
            *memory_fault = outcome.problem == ImageProblem::out_of_memory ||
                            outcome.fault == ImageFaultKind::out_of_memory;
        }
        std::string wrong = wrong_in(outcome);
        if (wrong.empty() && opened.problem == ImageProblem::none) {
            look_up_and_read(opened.stack.volume, again);
            if (again.fault == ImageFaultKind::out_of_memory) {
                wrong = "the second reading still found no memory";
            } else if (!wrong_in(again).empty()) {
                wrong = "the second reading: " + wrong_in(again);
            }
        }
        return wrong;
    }

    // The right bytes, or the memory fault or problem; what it was otherwise.
    std::string wrong_in(const Outcome& outcome) const {
        const Bytes& content = wanted_file().content;
        if (outcome.first_lookup_lost) {
            return "the first look-up did not find the file";
        }
        if (outcome.problem == ImageProblem::out_of_memory ||
            (outcome.fault == ImageFaultKind::out_of_memory &&
             (!outcome.found || outcome.read_failed))) {
            return {};
        }
        if (outcome.problem != ImageProblem::none) {
            return "the open gave problem " + std::to_string(static_cast<int>(outcome.problem));
        }
        if (!outcome.found) {
            return "the file was not found (fault " +
                   std::to_string(static_cast<int>(outcome.fault)) + ")";
        }
        if (outcome.read_failed) {
            return "the read failed with fault " + std::to_string(static_cast<int>(outcome.fault));
        }
        if (outcome.bytes != content.size() ||
            !std::equal(content.begin(), content.end(), buffer_.begin())) {
            return "the file read " + std::to_string(outcome.bytes) + " wrong bytes";
        }
        return {};
    }

    Folder folder_;
    ReaderOptions options_;
    std::vector<std::string_view> names_;
    Bytes buffer_;
};

TEST_P(ReaderMemory, EachFailedAllocationGivesTheFileOrTheMemoryFault) {
    bool memory_fault = false;
    ASSERT_EQ(attempt(LONG_MAX, false, &memory_fault), "");
    ASSERT_FALSE(memory_fault);
    const long counted = allocations;
    ASSERT_GT(counted, 0);
    // Workers allocate in their own order, so a few more than counted.
    long memory_faults = 0;
    for (long fail = 1; fail <= counted + 16; ++fail) {
        for (const bool onwards : {false, true}) {
            ASSERT_EQ(attempt(fail, onwards, &memory_fault), "")
                << "allocation " << fail << (onwards ? " and on" : "") << " of " << counted
                << " failed";
            memory_faults += memory_fault;
        }
    }
    // Every allocation failing from the first on cannot give the file.
    EXPECT_EQ(attempt(1, true, &memory_fault), "");
    EXPECT_TRUE(memory_fault);
    EXPECT_GT(memory_faults, 0);
}

// Once a CHD is open and has decoded its first hunks, decoding more takes no
// memory: its cache, its decoders' states and libFLAC's buffers were taken
// before. Read by the reading thread, whose allocations are the only ones.
TEST(ChdMemory, DecodingMoreHunksAllocatesNothing) {
    for (const auto make : {chd_in_cd_codecs, chd_in_flac}) {
        MemoryFile file{make().at("disc.chd")};
        Folder folder;
        ReaderOptions options;
        options.no_threads = true;
        OpenedImage opened = open_image(owned_reader_of(file), "disc.chd", folder, options);
        ASSERT_EQ(opened.problem, ImageProblem::none);
        const Bytes& content = wanted_file().content;
        const std::optional<Extent> extent =
            find_file(opened.stack.volume, path_names(wanted_file().path));
        ASSERT_TRUE(extent);
        Bytes bytes(content.size());
        const std::size_t half = content.size() / 2;
        ASSERT_EQ(read_extent(opened.stack.volume, *extent, 0, bytes.data(), half).bytes, half);
        fail_at = LONG_MAX;
        allocations = 0;
        armed = true;
        const ImageRead rest = read_extent(opened.stack.volume, *extent, half, bytes.data() + half,
                                           content.size() - half);
        armed = false;
        EXPECT_EQ(allocations, 0);
        EXPECT_FALSE(rest.failed);
        EXPECT_EQ(bytes, content);
    }
}

INSTANTIATE_TEST_SUITE_P(Images, ReaderMemory, ::testing::ValuesIn(image_cases),
                         [](const ::testing::TestParamInfo<ImageCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
