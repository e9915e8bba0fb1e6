// A CD or DVD image in MAME's compressed hunks of data (CHD, version 5, as
// `chdman createcd` or `createdvd` writes it), read through the host's
// ImageReader of the file and itself an ImageReader of its first data
// track's 2048-byte user sectors (a DVD's sectors are that track), so that
// open_volume reads it with DataTrack{{2048, 0}, 0}. A child CHD, which holds
// only what differs from its parent, is read through its chain of parents,
// found by their SHA-1 among the CHD files beside it.
//
// The file's hunks are decoded ahead of the reads by a pool of worker threads
// into a cache of bounded size; every hunk's CRC is checked. The host's
// read_at is called from the workers, one call at a time.
//
// One thread reads: the pool is correct only when every read of the data
// track comes from the thread that opened the CHD, since that thread alone
// gives out the cache's slots (so that a slot it waits for cannot be taken
// from it) and, without workers, decodes with state of its own. A read from
// any other thread fails at once with the fault chd_other_thread, in every
// build, before it touches the pool.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "image/format.h"
#include "image/image.h"

// Whether a file begins like a CHD of any version.
bool looks_like_chd(const ImageReader& file);

// Why a CHD cannot be opened.
enum class ChdProblem {
    none,
    not_chd,         // no CHD tag at the start
    unreadable,      // the host could not read the header, metadata or map
    old_version,     // version 3 or 4: `chdman copy` makes a version 5 file of it
    newer_version,   // a version after 5
    parent_missing,  // a child whose parent is not among the CHDs beside it
    not_cd,          // neither a CD nor a DVD (a hard disk, a GD-ROM, a laserdisc ...)
    unknown_codec,   // a CD compressed in a way this reader does not know
    damaged,         // header, metadata or map inconsistent, or the map's CRC wrong
    no_data_track,   // no track of 2048-byte user data (only audio, or form 2)
    // A chain of parents that loops, is deeper than chd_longest_chain, or
    // whose parent's units differ from its child's.
    parent_chain_damaged,
    unknown_dvd_codec,  // a DVD compressed in a way this reader does not know
    out_of_memory,      // no memory for the map, the metadata, the cache or the decoders
};

// A child, its parent and theirs: a chain of more CHDs than this is damaged.
constexpr std::size_t chd_longest_chain = 8;

// Where a child's parent is looked for: the CHD files in the child's folder.
// A host that keeps no other files has none.
class ChdNeighbours {
  public:
    // Their names, the child's own among them, whose names end in .chd in
    // any case.
    virtual std::vector<std::string> chd_names() { return {}; }
    // One of them; null when it cannot be opened.
    virtual ReaderPointer open_chd_named(const std::string& /*name*/) { return nullptr; }
    // The folder, as a message shows it.
    virtual std::string chd_folder() { return {}; }

  protected:
    ~ChdNeighbours() = default;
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
    // For parent_missing: the SHA-1 it needs, in hex, and the folder searched.
    std::string missing_parent;
    std::string folder;
};
// `file` must stay readable while the disc is open; the parents it opens
// through `neighbours` it owns. Without neighbours, a child's parent is
// missing.
ChdOpened open_chd(const ImageReader& file, const ReaderOptions& options,
                   ChdNeighbours* neighbours = nullptr);

// The data track's user sectors: size is the sector count times 2048. A read
// that fails says why in its fault: a chd_hunk_ kind, the hunk and the frame
// it wanted, and for chd_hunk_unreadable the host's error.
ImageReader chd_data_track(ChdDisc& disc);

// The spans of the data track's bytes that its reader will read, in the
// order it will read them: their hunks are then decoded ahead of the reads in
// that order, as far as a quarter of the cache, and no other hunk is decoded
// ahead. Each later call replaces the plan; only the thread that opened the
// disc hands one over (another's is ignored).
void expect_chd_reads(ChdDisc& disc, const std::vector<ByteSpan>& spans);

// The row of the table of formats: a reader of the data track's sectors,
// at DataTrack{{2048, 0}, 0}, that owns the file it decodes and its parents,
// found through the host.
FormatOpening open_chd_format(FormatInput input);

// What the open disc is: the data track's layout and place, for messages.
struct ChdLayout {
    std::uint32_t hunk_bytes;
    std::uint32_t hunk_count;
    std::uint64_t data_track_frame;  // first frame of its user sectors
    std::uint64_t sector_count;
    std::uint32_t data_offset;  // of the user data in each frame
    std::uint32_t unit_bytes;   // of a frame: 2448 for a CD, 2048 for a DVD
    std::size_t chain;          // CHD files read: 1, and one for each parent
};
ChdLayout chd_layout(const ChdDisc& disc);

// The CRC-16 of CHD's map and hunks: CCITT, x^16 + x^12 + x^5 + 1, from 0xffff.
std::uint16_t chd_crc16(const unsigned char* bytes, std::size_t size);
