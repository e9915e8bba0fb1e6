// The ISO 9660 volume of a data track: the primary volume descriptor, and the
// directory records of the primary tree.
#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <new>
#include <utility>
#include <vector>

#include "image/basics.h"
#include "image/cd_sector.h"
#include "image/image.h"

namespace {

constexpr std::uint32_t descriptor_sector = 16;
// A directory walk reads at most this many directory bytes in all and goes
// at most this deep, whatever the image claims.
constexpr std::uint64_t walk_budget = 16u << 20;
constexpr std::size_t max_depth = 32;
// Directory bytes kept for later walks, at most.
constexpr std::uint64_t cache_budget = 16u << 20;

// Type 1, "CD001", version 1.
bool is_primary_descriptor(const unsigned char* bytes) {
    return bytes[0] == 1 && std::memcmp(bytes + 1, "CD001", 5) == 0 && bytes[6] == 1;
}

// The user data's place in a raw sector, from its sync pattern and mode byte.
std::optional<std::uint32_t> raw_data_offset(const unsigned char* header) {
    if (std::memcmp(header, cd_sync_pattern.data(), cd_sync_pattern.size()) != 0) {
        return std::nullopt;
    }
    switch (header[15]) {
        case 1:
            return 16;
        case 2:
            return 24;
        default:
            return std::nullopt;
    }
}

bool is_whole_sectors_inside(const Volume& volume, std::uint32_t sector, std::uint32_t size) {
    const std::uint64_t sectors = (std::uint64_t{size} + user_bytes - 1) / user_bytes;
    return sector + sectors <= volume.sector_count;
}

// The name of a directory record as the lookup compares it: without its
// version suffix, and without the period that ends a name with no extension.
std::string_view plain_name(std::string_view name) {
    name = name.substr(0, name.find(';'));
    if (!name.empty() && name.back() == '.') {
        name.remove_suffix(1);
    }
    return name;
}

bool same_name(std::string_view record_name, std::string_view wanted) {
    return same_ignoring_ascii_case(plain_name(record_name), wanted);
}

struct Record {
    std::uint32_t sector;
    std::uint32_t size;
    std::uint8_t flags;
    bool interleaved;  // its sectors are not one run, which an Extent cannot tell
};
constexpr std::uint8_t flag_directory = 0x02;
constexpr std::uint8_t flag_associated = 0x04;
constexpr std::uint8_t flag_multi_extent = 0x80;

enum class Search { found, missing, damaged };
struct SearchResult {
    Search outcome;
    Record record;
};

// Looks for `wanted` among the records of a directory's bytes. A record that
// overruns its sector or the directory, or whose name overruns the record,
// makes the whole directory damaged, wherever the name stands.
SearchResult search_directory(const std::vector<unsigned char>& bytes, std::string_view wanted,
                              std::vector<std::string>* names = nullptr, std::size_t limit = 0) {
    SearchResult result{Search::missing, {}};
    std::size_t position = 0;
    while (position < bytes.size()) {
        const std::size_t sector_end =
            std::min(bytes.size(), (position / user_bytes + 1) * std::size_t{user_bytes});
        const std::size_t length = bytes[position];
        if (length == 0) {
            // Records never cross a sector boundary: the rest of this one is padding.
            position = sector_end;
            continue;
        }
        const std::size_t name_length = position + 32 < sector_end ? bytes[position + 32] : 0;
        if (length < 34 || position + length > sector_end || 33 + name_length > length ||
            name_length == 0) {
            return {Search::damaged, {}};
        }
        const unsigned char* record = bytes.data() + position;
        const std::string_view name(reinterpret_cast<const char*>(record + 33), name_length);
        const bool self_or_parent = name_length == 1 && (name[0] == '\0' || name[0] == '\1');
        if (names != nullptr && !self_or_parent && (record[25] & flag_associated) == 0 &&
            names->size() < limit) {
            names->emplace_back(plain_name(name));
        }
        if (!self_or_parent && result.outcome == Search::missing &&
            (record[25] & flag_associated) == 0 && same_name(name, wanted)) {
            // The data follows the extended attribute record, if there is one.
            const std::uint64_t sector = little_endian(record + 2, 4) + record[1];
            const bool interleaved = record[26] != 0 || record[27] != 0;
            result = {Search::found,
                      {static_cast<std::uint32_t>(std::min<std::uint64_t>(sector, UINT32_MAX)),
                       static_cast<std::uint32_t>(little_endian(record + 10, 4)), record[25],
                       interleaved}};
        }
        position += length;
    }
    return result;
}

}  // namespace

struct DirectoryCache {
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::vector<unsigned char>> directories;
    std::uint64_t bytes = 0;
};

namespace {

// Where a reader failed, rather than the data ending, what it said.
void note_fault(const ImageRead& read, ImageFault* fault) {
    if (fault != nullptr && read.failed && read.fault.kind != ImageFaultKind::none) {
        *fault = read.fault;
    }
}

// What `body` gives, or none with the memory fault noted when it found no
// memory.
template <typename Body>
auto noting_out_of_memory(ImageFault* fault, Body body) -> decltype(body()) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        if (fault != nullptr) {
            *fault = ImageFault{ImageFaultKind::out_of_memory};
        }
        return std::nullopt;
    }
}

// A directory's bytes, read from the image the first time only.
const std::vector<unsigned char>* directory_bytes(const Volume& volume, const Extent& directory,
                                                  std::vector<unsigned char>& scratch,
                                                  ImageFault* fault) {
    DirectoryCache* cache = volume.directories.get();
    const std::pair<std::uint32_t, std::uint32_t> key{directory.sector, directory.size};
    if (cache != nullptr) {
        const auto known = cache->directories.find(key);
        if (known != cache->directories.end()) {
            return &known->second;
        }
    }
    scratch.resize(directory.size);
    const ImageRead read = read_extent(volume, directory, 0, scratch.data(), scratch.size());
    if (read.failed || read.bytes != scratch.size()) {
        note_fault(read, fault);
        return nullptr;
    }
    if (cache != nullptr && cache->bytes + scratch.size() <= cache_budget) {
        // Copied before the cache holds the key: a copy that finds no memory
        // leaves no empty directory behind for the next look-up.
        std::vector<unsigned char> kept(scratch);
        const auto known = cache->directories.emplace(key, std::move(kept)).first;
        cache->bytes += scratch.size();
        return &known->second;
    }
    return &scratch;
}

}  // namespace

std::optional<DataTrack> find_data_track_at(const ImageReader& file, std::uint64_t start,
                                            std::uint32_t stride) {
    std::array<unsigned char, 24 + 7> head{};
    if (start > file.size || !is_sector_stride(stride)) {
        return std::nullopt;
    }
    const std::uint64_t at = start + std::uint64_t{descriptor_sector} * stride;
    if (stride == user_bytes) {
        if (read_fully(file, at, head.data(), 7) && is_primary_descriptor(head.data())) {
            return DataTrack{{user_bytes, 0}, start};
        }
        return std::nullopt;
    }
    if (!read_fully(file, at, head.data(), head.size())) {
        return std::nullopt;
    }
    const std::optional<std::uint32_t> data_offset = raw_data_offset(head.data());
    if (data_offset && is_primary_descriptor(head.data() + *data_offset)) {
        return DataTrack{{stride, *data_offset}, start};
    }
    return std::nullopt;
}

std::optional<DataTrack> find_data_track_at_sector(const ImageReader& file, std::uint64_t sector) {
    // Sector numbers of a CD stay far below this; larger ones are damage.
    if (sector > 1u << 24) {
        return std::nullopt;
    }
    for (const std::uint32_t stride : sector_strides) {
        if (auto track = find_data_track_at(file, sector * stride, stride)) {
            return track;
        }
    }
    return std::nullopt;
}

std::optional<DataTrack> find_data_track(const ImageReader& file) {
    return find_data_track_at_sector(file, 0);
}

namespace {

std::optional<Volume> open_volume_of(const ImageReader& file, const DataTrack& track,
                                     ImageFault* fault) {
    const SectorLayout layout = track.layout;
    if (!is_sector_stride(layout.stride) || layout.data_offset + user_bytes > layout.stride ||
        track.start > file.size) {
        return std::nullopt;
    }
    Volume volume{file, track, (file.size - track.start) / layout.stride,
                  0,    0,     std::make_shared<DirectoryCache>()};
    std::array<unsigned char, user_bytes> descriptor;
    const ImageRead read = read_extent(volume, {descriptor_sector, user_bytes}, 0,
                                       descriptor.data(), descriptor.size());
    note_fault(read, fault);
    if (read.failed || read.bytes != descriptor.size() ||
        !is_primary_descriptor(descriptor.data()) ||
        little_endian(descriptor.data() + 128, 2) != user_bytes) {
        return std::nullopt;
    }
    volume.volume_sectors = little_endian(descriptor.data() + 80, 4);
    const unsigned char* root = descriptor.data() + 156;
    // As in every record, the data follows the extended attribute record.
    volume.root_sector = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(little_endian(root + 2, 4) + root[1], UINT32_MAX));
    volume.root_size = static_cast<std::uint32_t>(little_endian(root + 10, 4));
    if (root[0] < 34 || (root[25] & flag_directory) == 0 || volume.root_size == 0 ||
        !is_whole_sectors_inside(volume, volume.root_sector, volume.root_size)) {
        return std::nullopt;
    }
    return volume;
}

std::optional<Extent> find_file_of(const Volume& volume, const std::vector<std::string_view>& names,
                                   ImageFault* fault) {
    if (names.empty() || names.size() > max_depth) {
        return std::nullopt;
    }
    Extent directory{volume.root_sector, volume.root_size};
    std::vector<std::uint32_t> visited;
    std::uint64_t budget = walk_budget;
    std::vector<unsigned char> scratch;
    for (std::size_t step = 0; step < names.size(); ++step) {
        const bool looped =
            std::find(visited.begin(), visited.end(), directory.sector) != visited.end();
        if (looped || names[step].empty() || directory.size > budget ||
            !is_whole_sectors_inside(volume, directory.sector, directory.size)) {
            return std::nullopt;
        }
        visited.push_back(directory.sector);
        budget -= directory.size;
        const std::vector<unsigned char>* bytes =
            directory_bytes(volume, directory, scratch, fault);
        if (bytes == nullptr) {
            return std::nullopt;
        }
        const SearchResult search = search_directory(*bytes, names[step]);
        const bool last = step + 1 == names.size();
        const bool is_directory = (search.record.flags & flag_directory) != 0;
        if (search.outcome != Search::found || is_directory == last ||
            (search.record.flags & flag_multi_extent) != 0 || search.record.interleaved) {
            return std::nullopt;
        }
        directory = {search.record.sector, search.record.size};
    }
    return directory;
}

}  // namespace

std::optional<Volume> open_volume(const ImageReader& file, const DataTrack& track,
                                  ImageFault* fault) {
    return noting_out_of_memory(fault, [&] { return open_volume_of(file, track, fault); });
}

// Short of memory for a directory's bytes, the file is not known to be missing.
std::optional<Extent> find_file(const Volume& volume, const std::vector<std::string_view>& names,
                                ImageFault* fault) {
    return noting_out_of_memory(fault, [&] { return find_file_of(volume, names, fault); });
}

std::vector<std::string> root_names(const Volume& volume, std::size_t limit) {
    std::vector<std::string> names;
    if (volume.root_size > walk_budget) {
        return names;
    }
    std::vector<unsigned char> bytes(volume.root_size);
    const ImageRead read =
        read_extent(volume, {volume.root_sector, volume.root_size}, 0, bytes.data(), bytes.size());
    if (read.failed || read.bytes != bytes.size()) {
        return names;
    }
    search_directory(bytes, {}, &names, limit);
    return names;
}
