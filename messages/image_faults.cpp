/*
 * Words the faults met while a file on a disc image is read. The kind of a fault is tried against
 * the hunk patterns, then the sector words, then the remaining kinds, and the first match decides
 * the text. One entry point gives a whole line with the file and the root, another the bare cause
 * as a single string; both draw on the same helpers, so their wording agrees. Lines are built by
 * appending patterns with compose, which lets optional parts go in between.
 */
#include "messages/image_faults.h"

#include <cstdio>
#include <vector>

#include "messages/messages.h"
#include "platform/files.h"

namespace {

// Patterns take only text pieces, so a number is converted first; false marks it as the program's
// own text, where host_text sets true.
TextPiece number(std::uint64_t value) {
    return {std::to_string(value), false};
}

TextPiece reason_of(const ImageFault& fault) {
    return host_text(host_error_text(fault.error));
}

TextLine line_of(const char* pattern, const std::vector<TextPiece>& pieces) {
    TextLine line;
    compose(line, pattern, pieces);
    return line;
}

// What is wrong with a hunk of a CHD that cannot be used, after the disc
// name and the CHD: hunk, frame, and for one that the host could not read,
// the reason; none for a fault of no hunk. Complete by construction: a kind
// left out of the switch fails the build.
const char* hunk_fault_pattern(ImageFaultKind kind) {
    // A null result doubles as the test for a hunk fault: both callers go on to the other kinds
    // when they get it.
    switch (kind) {
        case ImageFaultKind::none:
        case ImageFaultKind::interrupted:
        case ImageFaultKind::out_of_memory:
        case ImageFaultKind::unreadable:
        case ImageFaultKind::sector_damaged:
        case ImageFaultKind::sector_not_dumped:
        case ImageFaultKind::not_a_sector:
        case ImageFaultKind::image_truncated:
            return nullptr;
        case ImageFaultKind::chd_hunk_unreadable:
            // The one hunk pattern with a third mark, for the system's reason.
            return "hunk %s (frame %s) cannot be read: %s";
        case ImageFaultKind::chd_hunk_past_end:
            return "hunk %s (frame %s) lies past the end of the file";
        case ImageFaultKind::chd_hunk_too_long:
            return "hunk %s (frame %s) is longer than a hunk";
        case ImageFaultKind::chd_hunk_undecodable:
            return "hunk %s (frame %s) is damaged: its data does not decode to a hunk";
        case ImageFaultKind::chd_hunk_bad_crc:
            return "hunk %s (frame %s) is damaged: it does not match its CRC";
        case ImageFaultKind::chd_hunk_bad_reference:
            return "hunk %s (frame %s) copies a hunk that does not come before it";
        case ImageFaultKind::chd_other_thread:
            return "hunk %s (frame %s) was asked for by a thread other than the one that opened "
                   "the CHD";
    }
    return nullptr;
}

TextPiece time_of(std::uint64_t sector) {
    return {time_in_file(sector), false};
}

// Why a raw sector cannot be read, for a fault of one; none for another.
const char* sector_fault_words(ImageFaultKind kind) {
    // Null for the other kinds, which again tells the callers to try further.
    return kind == ImageFaultKind::sector_damaged
               ? "is damaged: its EDC fails, and its P and Q parity cannot mend it"
           : kind == ImageFaultKind::sector_not_dumped ? "was not read when the disc was dumped"
           : kind == ImageFaultKind::not_a_sector
               ? "holds no CD data sector: the image is not of the layout that its sheet or its "
                 "content gave"
               : nullptr;
}

constexpr const char* out_of_memory_words = "memory ran out while the image was read";

// One list serves each hunk pattern. The reason has to stay last, so that compose leaves it unused
// where a pattern has only two marks.
std::vector<TextPiece> hunk_pieces(const ImageFault& fault) {
    return {number(fault.hunk), number(fault.frame), reason_of(fault)};
}

}  // namespace

// The checks go from the most specific fault to the general ones, and each returns. A new kind
// that needs its own words has to be handled before the "ended after" line, which takes whatever
// is left except unreadable.
TextLine image_read_failure_line(const ImageFileRead& read, const ImageFault& fault) {
    const TextPiece name{read.disc_name, false};
    const TextPiece root = host_text(read.root);
    if (const char* hunk = hunk_fault_pattern(fault.kind)) {
        TextLine line = line_of("cannot read %s in %s: ", {name, root});
        compose(line, hunk, hunk_pieces(fault));
        return line;
    }
    if (const char* why = sector_fault_words(fault.kind)) {
        // The parenthesis opened here is closed by the last pattern, so the data file can go
        // between them: "sector 10000 (at 02:13:25 of a.bin) is damaged". With no data file, the
        // closing follows the time directly.
        TextLine line = line_of("cannot read %s in %s: sector %s (at %s",
                                {name, root, number(fault.sector), time_of(fault.sector)});
        if (!read.data_file.empty()) {
            compose(line, " of %s", {host_text(read.data_file)});
        }
        compose(line, ") %s; rip the disc again, or read it in a drive", {{why, false}});
        return line;
    }
    if (fault.kind == ImageFaultKind::out_of_memory) {
        return line_of(
            "cannot read %s in %s: %s; close other programs, or allow vxtract more memory",
            {name, root, {out_of_memory_words, false}});
    }
    // Two units meet in this line: reached and counted are bytes of the file being read, while
    // lacking counts sectors of the whole volume.
    if (fault.kind == ImageFaultKind::image_truncated) {
        return line_of(
            "%s in %s ended after %s of %s bytes: the image lacks the last %s sectors of its "
            "volume, as an incomplete download or copy leaves it",
            {name, root, number(read.reached), number(read.counted), number(fault.lacking)});
    }
    if (fault.kind != ImageFaultKind::unreadable) {
        // The data ended: the image, or its track, is shorter than the file.
        return line_of("%s in %s ended after %s of %s bytes",
                       {name, root, number(read.reached), number(read.counted)});
    }
    // The sector number is read differently in the two lines: where a data file is named, the text
    // says that the sector is counted in that file.
    if (read.data_file.empty()) {
        return line_of("cannot read %s in %s (sector %s): %s",
                       {name, root, number(fault.sector), reason_of(fault)});
    }
    return line_of("cannot read %s in %s (%s, sector %s of that file): %s",
                   {name, root, host_text(read.data_file), number(fault.sector), reason_of(fault)});
}

// Gives the cause without the file, the root or the advice, so that it can be set into another
// line. Kinds with no words of their own here fall to the system's text for fault.error.
std::string image_fault_reason(const ImageFault& fault) {
    TextLine line;
    if (const char* hunk = hunk_fault_pattern(fault.kind)) {
        compose(line, hunk, hunk_pieces(fault));
    } else if (const char* why = sector_fault_words(fault.kind)) {
        compose(line, "sector %s (at %s) %s",
                {number(fault.sector), time_of(fault.sector), {why, false}});
    } else if (fault.kind == ImageFaultKind::out_of_memory) {
        line.push_back({out_of_memory_words, false});
    } else {
        line.push_back(reason_of(fault));
    }
    return joined_text(line);
}

// A minute is 75 * 60 = 4500 sectors. Sector 10000 gives 10000 / 4500 = 2 minutes, 133 % 60 = 13
// seconds and 10000 % 75 = 25 frames, so "02:13:25". Two digits are a minimum width: from sector
// 450000 on, the minutes take three, and the buffer has room for those of the largest 64-bit
// sector.
std::string time_in_file(std::uint64_t sector) {
    char text[64];
    std::snprintf(text, sizeof text, "%02llu:%02u:%02u",
                  static_cast<unsigned long long>(sector / (75 * 60)),
                  static_cast<unsigned>(sector / 75 % 60), static_cast<unsigned>(sector % 75));
    return text;
}

TextLine image_too_large_line(const std::string& disc_name, const std::string& root,
                              std::uint64_t size) {
    return line_of("%s in %s holds %s bytes; a sample may hold at most 2147483647",
                   {{disc_name, false}, host_text(root), number(size)});
}
