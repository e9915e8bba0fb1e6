// Reading a file's bytes out of the sectors of a data track.
#include <algorithm>
#include <cstring>
#include <memory>

#include "image/basics.h"
#include "image/image.h"

namespace {

// Raw sectors are read this many at a time into scratch memory, so that a
// whole file costs few calls of the host's read.
constexpr std::uint64_t run_sectors = 64;

// Reads `size` bytes from `offset`, never past the end of the file: a read
// that the file's end or the host cuts short counts as failed.
ImageRead read_exactly(const ImageReader& file, std::uint64_t offset, unsigned char* buffer,
                       std::uint64_t size) {
    if (offset >= file.size) {
        return {0, size != 0};
    }
    const std::uint64_t present = std::min(size, file.size - offset);
    ImageRead read = file.read_at(file.context, offset, buffer, present);
    read.bytes = std::min<std::size_t>(read.bytes, present);
    read.failed = read.failed || read.bytes < size;
    return read;
}

}  // namespace

ImageRead read_extent(const Volume& volume, const Extent& extent, std::uint64_t offset,
                      unsigned char* buffer, std::size_t size) {
    if (offset >= extent.size || size == 0) {
        return {0, false};
    }
    const std::uint64_t wanted = std::min<std::uint64_t>(size, extent.size - offset);
    const SectorLayout layout = volume.track.layout;
    if (layout.data_offset + user_bytes > layout.stride) {
        return {0, true};
    }
    const std::uint64_t first = volume.track.start + extent.sector * std::uint64_t{layout.stride};
    if (layout.stride == user_bytes) {
        return read_exactly(volume.file, first + offset, buffer, wanted);
    }

    // A run covers the user data from the first byte wanted to the last, so
    // that nothing of the image outside the requested bytes is needed.
    const std::uint64_t run_span = (run_sectors - 1) * layout.stride + user_bytes;
    const std::unique_ptr<unsigned char[]> scratch(
        new unsigned char[std::min(run_span, (wanted / user_bytes + 2) * layout.stride)]);
    std::size_t done = 0;
    while (done < wanted) {
        const std::uint64_t position = offset + done;
        const std::uint64_t sector = position / user_bytes;
        const std::uint64_t in = position % user_bytes;
        const std::uint64_t count = std::min(wanted - done, run_sectors * user_bytes - in);
        const std::uint64_t end = in + count;  // in user-data bytes from the run's first sector
        const std::uint64_t last = (end - 1) / user_bytes;
        const std::uint64_t span = last * layout.stride + (end - last * user_bytes) - in;
        const ImageRead read =
            read_exactly(volume.file, first + sector * layout.stride + layout.data_offset + in,
                         scratch.get(), span);
        // Copy out each sector's user data as far as the bytes read reach.
        std::uint64_t from = in;
        while (from < end) {
            const std::uint64_t k = from / user_bytes;
            const std::uint64_t piece_end = std::min(end, (k + 1) * user_bytes);
            const std::uint64_t at = k * layout.stride + from % user_bytes - in;
            if (at >= read.bytes) {
                break;
            }
            const std::uint64_t piece = std::min<std::uint64_t>(piece_end - from, read.bytes - at);
            std::memcpy(buffer + done, scratch.get() + at, piece);
            done += piece;
            from += piece;
        }
        if (read.failed) {
            return {done, true, read.error};
        }
    }
    return {done, false};
}
