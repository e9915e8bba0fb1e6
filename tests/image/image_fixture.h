// Fixture discs for the image reader's tests: the game's tree of sample
// files written at test time, the ISO that xorriso makes of it, raw images of
// that ISO's sectors, and images held in memory behind an ImageReader.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "image/image.h"
#include "tests/helpers.h"
#include "tools/raw_image/raw_sectors.h"

namespace image_test {

using Bytes = std::vector<unsigned char>;

// An image file in memory. A read that reaches fail_at stops there, failed
// with the host's reason `error`.
struct MemoryFile {
    Bytes bytes;
    std::uint64_t fail_at = std::numeric_limits<std::uint64_t>::max();
    int error = EIO;
    std::size_t reads = 0;
};
ImageReader reader_of(MemoryFile& file);
// The same as a reader of a stack, for a file that outlives it.
ReaderPointer owned_reader_of(MemoryFile& file);

// The folders and files of every test.
using test::read_file;
using test::TempDir;
using test::write_file;

// A file of the fixture tree: its path in the tree ("VX05_PCM/0521.MUS")
// and its bytes.
struct FixtureFile {
    std::string path;
    Bytes content;
};
const std::vector<FixtureFile>& fixture_files();
const FixtureFile& fixture_file(std::string_view path);
// "VX05_PCM/0521.MUS" as the names find_file follows.
std::vector<std::string_view> path_names(std::string_view path);

// The ISO that `xorriso -as mkisofs <options>` makes of a tree of files.
Bytes xorriso_image(const std::vector<FixtureFile>& files, const std::string& options);
// That of the fixture tree, made once per set of options.
const Bytes& fixture_iso(const std::string& options);
// The ISO's sectors as a raw data track.
Bytes raw_track(const Bytes& iso, RawFormat format);

Bytes bytes_of(std::string_view text);

// Where `needle` first stands in `haystack`.
std::optional<std::size_t> find_bytes(const Bytes& haystack, const Bytes& needle);

// A directory record of a 2048-byte image, as the tests patch it.
struct RecordAt {
    std::size_t offset;  // of the record in the image
    std::string name;    // as recorded, version included
};
std::vector<RecordAt> directory_records(const Bytes& iso, std::uint32_t sector, std::uint32_t size);
RecordAt record_named(const Bytes& iso, std::uint32_t sector, std::uint32_t size,
                      std::string_view name);
std::uint32_t le32_at(const Bytes& bytes, std::size_t offset);
void put_le32_both(Bytes& bytes, std::size_t offset, std::uint32_t value);

// Reads a whole file through read_extent in steps of `step` bytes.
struct WholeRead {
    Bytes bytes;
    bool failed;
};
WholeRead read_whole(const Volume& volume, const Extent& extent, std::size_t step);

// The name of a parameterised case: the `name` of its row.
template <typename Row>
std::string row_name(const testing::TestParamInfo<Row>& info) {
    return info.param.name;
}

}  // namespace image_test
