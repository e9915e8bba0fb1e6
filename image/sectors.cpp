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

// A read of the image that ends short: the end of the data, or the fault of
// the reader below, which for the image file itself says in which of its
// sectors the user byte `reached` of the track lies.
ImageRead cut_short(std::size_t done, const ExactRead& read, const DataTrack& track,
                    std::uint64_t reached) {
    ImageFault fault = read.shortfall == Shortfall::failed ? read.fault : ImageFault{};
    if (fault.kind == ImageFaultKind::unreadable) {
        const std::uint64_t offset = track.start + reached / user_bytes * track.layout.stride;
        fault.sector = offset / track.layout.stride;
    }
    return {done, true, fault};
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
    const std::uint64_t first_reached = std::uint64_t{extent.sector} * user_bytes + offset;
    if (layout.stride == user_bytes) {
        const ExactRead read = read_exactly(volume.file, first + offset, buffer, wanted, true);
        if (read.shortfall != Shortfall::none) {
            return cut_short(read.bytes, read, volume.track, first_reached + read.bytes);
        }
        return {read.bytes, false};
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
        const ExactRead read =
            read_exactly(volume.file, first + sector * layout.stride + layout.data_offset + in,
                         scratch.get(), span, true);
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
        if (read.shortfall != Shortfall::none) {
            return cut_short(done, read, volume.track, first_reached + done);
        }
    }
    return {done, false};
}
