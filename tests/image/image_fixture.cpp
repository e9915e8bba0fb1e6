/*
 * Supplies the image tests with a disc and with ways to read and alter it. A fixed list of files
 * with repeatable contents is written to a temporary directory, turned into an ISO by xorriso and
 * kept in memory per set of options; raw_track then wraps its sectors in a raw format. A
 * MemoryFile stands in for the image file: both kinds of reader go through memory_read, which
 * counts the reads and can fail at a chosen offset. The remaining helpers find directory records
 * and patch numbers in the image's bytes, and read a file back in steps.
 */
#include "tests/image/image_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace image_test {

namespace fs = std::filesystem;

namespace {

ImageRead memory_read(void* context, std::uint64_t offset, unsigned char* buffer,
                      std::size_t size) {
    auto& file = *static_cast<MemoryFile*>(context);
    // Counts each call, also one past the end or one that fails.
    ++file.reads;
    if (offset >= file.bytes.size()) {
        return {0, false};
    }
    std::size_t count = std::min<std::uint64_t>(size, file.bytes.size() - offset);
    bool failed = false;
    // The count is already clipped to the file, so a fail_at at or past the end never fires. The
    // bytes before the failure are still delivered: a read of 20 at 90 with fail_at 100 gives 10
    // bytes and the failure, and one that starts at 100 gives none. Testing fail_at >= offset
    // first keeps the subtraction from wrapping.
    if (file.fail_at >= offset && file.fail_at - offset < count) {
        count = file.fail_at - offset;
        failed = true;
    }
    std::memcpy(buffer, file.bytes.data() + offset, count);
    if (failed) {
        return {count, true, {ImageFaultKind::unreadable, file.error}};
    }
    return {count, false};
}

// Bytes that look like samples and differ from file to file.
Bytes pseudo_random(std::string_view seed, std::size_t size) {
    // An FNV-1a hash of the seed starts a 32-bit xorshift generator, whose top byte is taken at
    // each step. The same path thus gives the same bytes in each run, and tests can compare
    // against them.
    std::uint32_t state = 2166136261u;
    for (const char c : seed) {
        state = (state ^ static_cast<unsigned char>(c)) * 16777619u;
    }
    Bytes bytes(size);
    for (auto& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<unsigned char>(state >> 24);
    }
    return bytes;
}

std::vector<FixtureFile> make_fixture_files() {
    // The game's layout: sample files in VX05_PCM and END_PCM and at the root;
    // files of several sectors and of more than one read run, an empty one, odd
    // sizes, one of exactly one sector, a name without extension, one written
    // in lower case, and enough files in VX05_PCM for its directory to take
    // several sectors.
    const std::vector<std::pair<std::string, std::size_t>> sizes = {
        {"0F80.MUS", 40000},         {"README", 13},          {"VX05_PCM/0521.MUS", 3 * 2048 + 777},
        {"VX05_PCM/0522.MUS", 2048}, {"END_PCM/0000.MUS", 0}, {"END_PCM/0001.MUS", 300001},
        {"END_PCM/0f02.mus", 5000},
    };
    std::vector<FixtureFile> files;
    for (const auto& [path, size] : sizes) {
        files.push_back({path, pseudo_random(path, size)});
    }
    // 96 files, 0530.MUS to 058F.MUS, clear of the 0521 and 0522 above. Their sizes run from 1 + 3
    // * 48 = 145 to 1 + 3 * 143 = 430 bytes, so each fits in one sector.
    for (int code = 0x30; code < 0x90; ++code) {
        char name[32];
        std::snprintf(name, sizeof name, "VX05_PCM/05%02X.MUS", code);
        files.push_back({name, pseudo_random(name, 1 + 3 * code)});
    }
    return files;
}

}  // namespace

namespace {

// Refers to the caller's MemoryFile without owning it, so the file must outlive the reader, and
// the caller sees the read count and can set a failure while the reader is in use.
class MemoryReader final : public OwnedReader {
  public:
    explicit MemoryReader(MemoryFile& file) : file_(file) {}
    ImageRead read_at(std::uint64_t offset, unsigned char* buffer, std::size_t size) override {
        return memory_read(&file_, offset, buffer, size);
    }
    std::uint64_t size() const override { return file_.bytes.size(); }

  private:
    MemoryFile& file_;
};

}  // namespace

ReaderPointer owned_reader_of(MemoryFile& file) {
    return std::make_unique<MemoryReader>(file);
}

// The size is fixed here, whereas a MemoryReader asks the file each time; make a new reader after
// the bytes grow or shrink.
ImageReader reader_of(MemoryFile& file) {
    return {&file, memory_read, file.bytes.size()};
}

const std::vector<FixtureFile>& fixture_files() {
    static const std::vector<FixtureFile> files = make_fixture_files();
    return files;
}

const FixtureFile& fixture_file(std::string_view path) {
    for (const FixtureFile& file : fixture_files()) {
        if (file.path == path) {
            return file;
        }
    }
    throw std::logic_error("no fixture file " + std::string(path));
}

// Splits at each slash: "VX05_PCM/0521.MUS" gives two names, and an empty path gives one empty
// name. The names are views into the caller's text, which must outlive them.
std::vector<std::string_view> path_names(std::string_view path) {
    std::vector<std::string_view> names;
    while (true) {
        const std::size_t slash = path.find('/');
        names.push_back(path.substr(0, slash));
        if (slash == std::string_view::npos) {
            return names;
        }
        path.remove_prefix(slash + 1);
    }
}

Bytes bytes_of(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

Bytes xorriso_image(const std::vector<FixtureFile>& files, const std::string& options) {
    const TempDir dir;
    for (const FixtureFile& file : files) {
        write_file(dir.path / "tree" / file.path, file.content);
    }
    const fs::path iso = dir.path / "disc.iso";
    // The options go in unquoted, so one string can hold several. The output of xorriso is
    // discarded, so the exception carries the command to run again by hand.
    const std::string command = "xorriso -as mkisofs -quiet " + options + " -o '" + iso.string() +
                                "' '" + (dir.path / "tree").string() + "/' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error("xorriso failed: " + command);
    }
    return bytes_of(read_file(iso));
}

const Bytes& fixture_iso(const std::string& options) {
    // xorriso runs once for each distinct options string. A std::map does not move its entries, so
    // references returned earlier stay valid as others are added.
    static std::map<std::string, Bytes> made;
    auto known = made.find(options);
    if (known == made.end()) {
        known = made.emplace(options, xorriso_image(fixture_files(), options)).first;
    }
    return known->second;
}

Bytes raw_track(const Bytes& iso, RawFormat format) {
    // A part sector at the end of the ISO is left out.
    const std::size_t sectors = iso.size() / user_data_bytes;
    Bytes raw(sectors * sector_stride(format));
    encode_data_sectors(format, 0, sectors, iso.data(), raw.data());
    return raw;
}

// The offset of the first match. An empty needle matches at 0 unless the haystack is empty too.
std::optional<std::size_t> find_bytes(const Bytes& haystack, const Bytes& needle) {
    const auto at = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end());
    if (at == haystack.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(at - haystack.begin());
}

// Bytes 78 56 34 12 give 0x12345678; `at` throws if the four bytes run past the end.
std::uint32_t le32_at(const Bytes& bytes, std::size_t offset) {
    return std::uint32_t{bytes.at(offset)} | std::uint32_t{bytes.at(offset + 1)} << 8 |
           std::uint32_t{bytes.at(offset + 2)} << 16 | std::uint32_t{bytes.at(offset + 3)} << 24;
}

// ISO 9660 numbers stand twice: little-endian, then big-endian.
void put_le32_both(Bytes& bytes, std::size_t offset, std::uint32_t value) {
    // Fills eight bytes from both ends inwards, the lowest byte first: 0x01020304 becomes 04 03 02
    // 01 01 02 03 04.
    for (int i = 0; i < 4; ++i) {
        bytes.at(offset + i) = static_cast<unsigned char>(value >> (8 * i));
        bytes.at(offset + 7 - i) = static_cast<unsigned char>(value >> (8 * i));
    }
}

std::vector<RecordAt> directory_records(const Bytes& iso, std::uint32_t sector,
                                        std::uint32_t size) {
    std::vector<RecordAt> records;
    const std::size_t begin = std::size_t{sector} * 2048;
    for (std::size_t at = begin; at < begin + size;) {
        const std::size_t length = iso.at(at);
        // A record does not cross a sector's end, so a zero length means the rest of the sector is
        // padding. The next record, if any, starts at the next sector: from byte 2010 of sector 20
        // the walk goes on at 21 * 2048. Without the jump the loop would stay in place.
        if (length == 0) {
            at = (at / 2048 + 1) * 2048;
            continue;
        }
        const std::size_t name_length = iso.at(at + 32);
        // Keeps the offset from the start of the image, so that callers can patch the record's
        // fields, and the name as it is stored: a version such as ";1" stays on it, and the
        // directory itself and its parent are the single bytes 0 and 1.
        records.push_back(
            {at, std::string(reinterpret_cast<const char*>(&iso.at(at + 33)), name_length)});
        at += length;
    }
    return records;
}

// The name must match the stored one exactly, with its version if it has one.
RecordAt record_named(const Bytes& iso, std::uint32_t sector, std::uint32_t size,
                      std::string_view name) {
    for (const RecordAt& record : directory_records(iso, sector, size)) {
        if (record.name == name) {
            return record;
        }
    }
    throw std::logic_error("no record " + std::string(name));
}

WholeRead read_whole(const Volume& volume, const Extent& extent, std::size_t step) {
    WholeRead whole{{}, false};
    Bytes chunk(step);
    while (true) {
        const ImageRead read =
            read_extent(volume, extent, whole.bytes.size(), chunk.data(), chunk.size());
        whole.bytes.insert(whole.bytes.end(), chunk.begin(), chunk.begin() + read.bytes);
        // A short read marks the end, so a file of 4096 bytes in steps of 2048 takes a third read,
        // which gives 0. The step must be above 0, as no read is shorter than that. Bytes that
        // came before a failure are kept in the result.
        if (read.failed || read.bytes < step) {
            whole.failed = read.failed;
            return whole;
        }
    }
}

}  // namespace image_test
