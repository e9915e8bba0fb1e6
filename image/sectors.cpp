// Reading a file's bytes out of the sectors of a data track.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>

#include "image/basics.h"
#include "image/image.h"
#include "image/sector_repair.h"

namespace {

// Raw sectors are read this many at a time into scratch memory, so that a
// whole file costs few calls of the host's read.
constexpr std::uint64_t run_sectors = 64;

// The sector of the image file in which the user byte `reached` of the
// track lies.
std::uint64_t file_sector_of(const DataTrack& track, std::uint64_t reached) {
    return (track.start + reached / user_bytes * track.layout.stride) / track.layout.stride;
}

// A read of the image that ends short: the end of the data, where the file
// ends before its volume does a truncated image, or the fault of the reader
// below, which for the image file itself says in which of its sectors the
// user byte `reached` of the track lies.
ImageRead cut_short(std::size_t done, const ExactRead& read, const Volume& volume,
                    std::uint64_t reached) {
    ImageFault fault = read.shortfall == Shortfall::failed ? read.fault : ImageFault{};
    if (fault.kind == ImageFaultKind::unreadable) {
        fault.sector = file_sector_of(volume.track, reached);
    }
    if (fault.kind == ImageFaultKind::none && volume.volume_sectors > volume.sector_count) {
        fault.kind = ImageFaultKind::image_truncated;
        fault.lacking = volume.volume_sectors - volume.sector_count;
    }
    return {done, true, fault};
}

// Raw sectors with their EDC and parity, checked and where need be mended as
// a drive does before it hands a sector over.
bool is_checked_layout(const SectorLayout& layout) {
    return layout.stride >= raw_sector_size &&
           (layout.data_offset == 16 || layout.data_offset == 24);
}

// Checks sector `k` of a run read into `raw`, mending it in place: the
// fault of one that cannot be read, or whether it was mended.
struct SectorOutcome {
    std::optional<ImageFault> fault;
    bool mended = false;
};
SectorOutcome check_run_sector(unsigned char* raw, const Volume& volume,
                               std::uint64_t first_reached, std::uint64_t k) {
    const std::uint64_t file_sector = file_sector_of(volume.track, first_reached + k * user_bytes);
    const TrackMode mode =
        volume.track.layout.data_offset == 16 ? TrackMode::mode1 : TrackMode::mode2;
    // The file's sector number is its address when the track begins the
    // image, as it does in a disc's first track; mending does not rely on it.
    switch (check_sector(raw, mode, static_cast<std::uint32_t>(file_sector))) {
        case SectorState::intact:
            return {};
        case SectorState::mended:
            return {std::nullopt, true};
        case SectorState::unmendable:
            return {ImageFault{ImageFaultKind::sector_damaged, 0, file_sector}};
        case SectorState::placeholder:
            return {ImageFault{ImageFaultKind::sector_not_dumped, 0, file_sector}};
        case SectorState::not_a_sector:
            return {ImageFault{ImageFaultKind::not_a_sector, 0, file_sector}};
    }
    return {};
}

// The user data of raw sectors read one by one from a reader whose small
// reads are cheap: each sector up to its parity, which is read too only when
// its EDC fails and it has to be mended.
ImageRead read_checked_singly(const Volume& volume, std::uint64_t first, std::uint64_t offset,
                              unsigned char* buffer, std::uint64_t wanted,
                              std::uint64_t first_reached) {
    const SectorLayout layout = volume.track.layout;
    const TrackMode mode = layout.data_offset == 16 ? TrackMode::mode1 : TrackMode::mode2;
    std::array<unsigned char, raw_sector_size> raw;
    std::size_t done = 0;
    while (done < wanted) {
        const std::uint64_t position = offset + done;
        const std::uint64_t sector = position / user_bytes;
        const std::uint64_t in = position % user_bytes;
        const std::uint64_t at = first + sector * layout.stride;
        const ExactRead head = read_exactly(volume.file, at, raw.data(), bytes_before_parity, true);
        if (head.shortfall != Shortfall::none) {
            return cut_short(done, head, volume, first_reached + done);
        }
        if (edc_holds_before_parity(raw.data(), mode) != true) {
            const ExactRead rest = read_exactly(volume.file, at + bytes_before_parity,
                                                raw.data() + bytes_before_parity,
                                                raw_sector_size - bytes_before_parity, true);
            if (rest.shortfall != Shortfall::none) {
                return cut_short(done, rest, volume, first_reached + done);
            }
            if (const SectorOutcome outcome =
                    check_run_sector(raw.data(), volume, first_reached + done - in, 0);
                outcome.fault) {
                return {done, true, *outcome.fault};
            }
        }
        const std::uint64_t piece = std::min<std::uint64_t>(user_bytes - in, wanted - done);
        std::memcpy(buffer + done, raw.data() + layout.data_offset + in, piece);
        done += piece;
    }
    return {done, false};
}

// The user data of whole raw sectors, each checked.
ImageRead read_checked(const Volume& volume, std::uint64_t first, std::uint64_t offset,
                       unsigned char* buffer, std::uint64_t wanted, std::uint64_t first_reached) {
    const SectorLayout layout = volume.track.layout;
    const std::uint64_t run_bytes = (run_sectors - 1) * layout.stride + raw_sector_size;
    const std::unique_ptr<unsigned char[]> scratch(new unsigned char[static_cast<std::size_t>(
        std::min(run_bytes, (wanted / user_bytes + 2) * layout.stride))]);
    std::size_t done = 0;
    while (done < wanted) {
        const std::uint64_t position = offset + done;
        const std::uint64_t sector = position / user_bytes;
        const std::uint64_t in = position % user_bytes;
        const std::uint64_t count = std::min(wanted - done, run_sectors * user_bytes - in);
        const std::uint64_t sectors = (in + count + user_bytes - 1) / user_bytes;
        const std::uint64_t span = (sectors - 1) * layout.stride + raw_sector_size;
        const std::uint64_t reached = first_reached + done - in;  // at the run's first sector
        const ExactRead read =
            read_exactly(volume.file, first + sector * layout.stride, scratch.get(), span, true);
        std::uint64_t from = in;
        for (std::uint64_t k = 0; k < sectors; ++k) {
            unsigned char* raw = scratch.get() + k * layout.stride;
            // A sector is used only whole: one the read did not reach ends it.
            if ((k * layout.stride + raw_sector_size) > read.bytes) {
                return cut_short(done, read, volume, first_reached + done);
            }
            if (const SectorOutcome outcome = check_run_sector(raw, volume, reached, k);
                outcome.fault) {
                return {done, true, *outcome.fault};
            }
            const std::uint64_t piece = std::min<std::uint64_t>(user_bytes - from, wanted - done);
            std::memcpy(buffer + done, raw + layout.data_offset + from, piece);
            done += piece;
            from = 0;
        }
        if (read.shortfall != Shortfall::none && done < wanted) {
            return cut_short(done, read, volume, first_reached + done);
        }
    }
    return {done, false};
}

}  // namespace

namespace {

ImageRead read_extent_of(const Volume& volume, const Extent& extent, std::uint64_t offset,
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
            return cut_short(read.bytes, read, volume, first_reached + read.bytes);
        }
        return {read.bytes, false};
    }

    if (is_checked_layout(layout)) {
        if (volume.file.small_reads_are_cheap) {
            return read_checked_singly(volume, first, offset, buffer, wanted, first_reached);
        }
        return read_checked(volume, first, offset, buffer, wanted, first_reached);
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
            return cut_short(done, read, volume, first_reached + done);
        }
    }
    return {done, false};
}

}  // namespace

ImageRead read_extent(const Volume& volume, const Extent& extent, std::uint64_t offset,
                      unsigned char* buffer, std::size_t size) {
    try {
        return read_extent_of(volume, extent, offset, buffer, size);
    } catch (const std::bad_alloc&) {
        // A run's scratch, or a reader below that found no memory.
        return {0, true, {ImageFaultKind::out_of_memory}};
    }
}

TrackHealth check_track(
    const Volume& volume,
    const std::function<bool(std::uint64_t done, std::uint64_t all)>& progress) {
    TrackHealth health;
    const SectorLayout layout = volume.track.layout;
    health.sectors = volume.volume_sectors != 0 ? volume.volume_sectors : volume.sector_count;
    const std::uint64_t present = std::min(health.sectors, volume.sector_count);
    health.lacking = health.sectors - present;
    const bool checked = is_checked_layout(layout);
    const std::uint64_t run_bytes = (run_sectors - 1) * layout.stride + raw_sector_size;
    const std::unique_ptr<unsigned char[]> scratch(new unsigned char[run_bytes]);
    for (std::uint64_t first = 0; first < present;) {
        if (progress(first, health.sectors)) {
            health.interrupted = true;
            return health;
        }
        const std::uint64_t count = std::min(run_sectors, present - first);
        const std::uint64_t span =
            (count - 1) * layout.stride +
            std::max<std::uint64_t>(layout.data_offset + user_bytes, checked ? raw_sector_size : 0);
        const ExactRead read = read_exactly(volume.file, volume.track.start + first * layout.stride,
                                            scratch.get(), span, true);
        std::uint64_t next = first + count;
        for (std::uint64_t k = 0; k < count; ++k) {
            const std::uint64_t sector = first + k;
            const std::uint64_t file_sector = file_sector_of(volume.track, sector * user_bytes);
            const std::uint64_t end = k * layout.stride + (span - (count - 1) * layout.stride);
            if (end > read.bytes) {
                // The sector the read failed in; those after it are read
                // again, from the next one on.
                ImageFault fault = read.fault;
                if (fault.kind == ImageFaultKind::none) {
                    fault.kind = ImageFaultKind::unreadable;
                }
                if (fault.kind == ImageFaultKind::unreadable) {
                    fault.sector = file_sector;
                }
                health.bad.push_back({sector, file_sector, fault});
                next = sector + 1;
                break;
            }
            if (!checked) {
                ++health.read;
                continue;
            }
            const SectorOutcome outcome =
                check_run_sector(scratch.get() + k * layout.stride, volume, sector * user_bytes, 0);
            if (outcome.fault) {
                health.bad.push_back({sector, file_sector, *outcome.fault});
                continue;
            }
            ++health.read;
            health.mended += outcome.mended ? 1 : 0;
        }
        first = next;
    }
    progress(present, health.sectors);
    return health;
}
