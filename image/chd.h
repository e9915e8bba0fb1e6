// A CD image in MAME's compressed hunks of data (CHD, version 5, as
// `chdman createcd` writes it), read through the host's ImageReader of the
// file and itself an ImageReader of its first data track's 2048-byte user
// sectors, so that open_volume reads it with DataTrack{{2048, 0}, 0}.
//
// The file's hunks are decoded ahead of the reads by a pool of worker threads
// into a cache of bounded size; every hunk's CRC is checked. The host's
// read_at is called from the workers, one call at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "image/image.h"

// Whether a file begins like a CHD of any version.
bool looks_like_chd(const ImageReader& file);

// Why a CHD cannot be opened.
enum class ChdProblem {
    none,
    not_chd,        // no CHD tag at the start
    unreadable,     // the host could not read the header, metadata or map
    old_version,    // version 3 or 4: `chdman copy` makes a version 5 file of it
    newer_version,  // a version after 5
    has_parent,     // a delta of a parent CHD: merge it with its parent first
    not_cd,         // not a CD (a hard disk, a GD-ROM, a laserdisc ...)
    unknown_codec,  // a compression this reader does not know
    damaged,        // header, metadata or map inconsistent, or the map's CRC wrong
    no_data_track,  // no track of 2048-byte user data (only audio, or form 2)
};

// Why a read of the user sectors failed, with the hunk that failed and the
// frame of it that the read wanted (counted from the CHD's first frame).
enum class ChdFaultKind {
    none,
    host_read,       // the host's read of the CHD file failed
    past_end,        // the hunk's bytes lie beyond the end of the file
    bad_length,      // a compressed length larger than the hunk
    bad_codec_data,  // the codec's data is damaged, or decodes to the wrong size
    bad_crc,         // the decoded hunk does not match its CRC
    bad_reference,   // a hunk copied from itself or a later hunk, or from a parent
    interrupted,     // the caller's interrupted() said so while the read waited
};
struct ChdFault {
    ChdFaultKind kind;
    std::uint32_t hunk;
    std::uint64_t frame;
};

struct ChdOptions {
    // Called first by every worker thread (for instance to block signals).
    std::function<void()> start_worker;
    // Asked while a read waits for a worker; true ends the read as failed.
    std::function<bool()> interrupted;
    // Worker threads; 0 for one per core of the machine.
    unsigned workers = 0;
    // No worker threads: the reading thread decodes, as it does when the
    // system starts none.
    bool no_threads = false;
};

// An open CHD: closing it (destroying the pointer) stops and joins its workers
// and frees everything it holds.
struct ChdDisc;
struct ChdDiscCloser {
    void operator()(ChdDisc* disc) const;
};
using ChdDiscPointer = std::unique_ptr<ChdDisc, ChdDiscCloser>;

struct ChdOpened {
    ChdProblem problem;
    ChdDiscPointer disc;  // when problem is none
};
// `file` must stay readable while the disc is open.
ChdOpened open_chd(const ImageReader& file, const ChdOptions& options);

// The data track's user sectors: size is the sector count times 2048. A read
// that fails leaves its reason for chd_last_fault.
ImageReader chd_data_track(ChdDisc& disc);
ChdFault chd_last_fault(const ChdDisc& disc);

// What the open disc is: the data track's layout and place, for messages.
struct ChdLayout {
    std::uint32_t hunk_bytes;
    std::uint32_t hunk_count;
    std::uint64_t data_track_frame;  // first frame of its user sectors
    std::uint64_t sector_count;
    std::uint32_t data_offset;  // of the user data in each frame
};
ChdLayout chd_layout(const ChdDisc& disc);

// The CRC-16 of CHD's map and hunks: CCITT, x^16 + x^12 + x^5 + 1, from 0xffff.
std::uint16_t chd_crc16(const unsigned char* bytes, std::size_t size);
