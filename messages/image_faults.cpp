#include "messages/image_faults.h"

#include <cstdio>
#include <vector>

#include "messages/messages.h"
#include "platform/files.h"

namespace {

TextPiece number(std::uint64_t value) {
    return {std::to_string(value), false};
}

TextPiece reason_of(const ImageFault& fault) {
    return host_text(host_error_text(fault.error));
}

// A sector's place in its file as a sheet's INDEX gives it, minutes,
// seconds and frames of 75 from the file's start.
TextPiece time_of(std::uint64_t sector) {
    char text[32];
    std::snprintf(text, sizeof text, "%02llu:%02u:%02u",
                  static_cast<unsigned long long>(sector / (75 * 60)),
                  static_cast<unsigned>(sector / 75 % 60), static_cast<unsigned>(sector % 75));
    return {text, false};
}

TextLine line_of(const char* pattern, const std::vector<TextPiece>& pieces) {
    TextLine line;
    compose(line, pattern, pieces);
    return line;
}

}  // namespace

// Complete by construction: a kind left out of the switch fails the build.
TextLine image_read_failure_line(const ImageFileRead& read, const ImageFault& fault) {
    const TextPiece name{read.disc_name, false};
    const TextPiece root = host_text(read.root);
    // A hunk of a CHD that cannot be used: disc name, CHD, hunk, frame, and
    // for one that the host could not read, the reason.
    const std::vector<TextPiece> hunk{name, root, number(fault.hunk), number(fault.frame)};
    switch (fault.kind) {
        case ImageFaultKind::none:
        case ImageFaultKind::interrupted:
            // The data ended: the image, or its track, is shorter than the file.
            return line_of("%s in %s ended after %s of %s bytes",
                           {name, root, number(read.reached), number(read.counted)});
        case ImageFaultKind::unreadable:
            if (read.data_file.empty()) {
                return line_of("cannot read %s in %s (sector %s): %s",
                               {name, root, number(fault.sector), reason_of(fault)});
            }
            return line_of(
                "cannot read %s in %s (%s, sector %s of that file): %s",
                {name, root, host_text(read.data_file), number(fault.sector), reason_of(fault)});
        case ImageFaultKind::chd_hunk_unreadable:
            return line_of("cannot read %s in %s: hunk %s (frame %s) cannot be read: %s",
                           {name, root, number(fault.hunk), number(fault.frame), reason_of(fault)});
        case ImageFaultKind::chd_hunk_past_end:
            return line_of("cannot read %s in %s: hunk %s (frame %s) lies past the end of the file",
                           hunk);
        case ImageFaultKind::chd_hunk_too_long:
            return line_of("cannot read %s in %s: hunk %s (frame %s) is longer than a hunk", hunk);
        case ImageFaultKind::chd_hunk_undecodable:
            return line_of(
                "cannot read %s in %s: hunk %s (frame %s) is damaged: its data does not "
                "decode to a hunk",
                hunk);
        case ImageFaultKind::chd_hunk_bad_crc:
            return line_of(
                "cannot read %s in %s: hunk %s (frame %s) is damaged: it does not match its CRC",
                hunk);
        case ImageFaultKind::chd_hunk_bad_reference:
            return line_of(
                "cannot read %s in %s: hunk %s (frame %s) copies a hunk that does not "
                "come before it",
                hunk);
        case ImageFaultKind::sector_damaged:
        case ImageFaultKind::sector_not_dumped: {
            const char* why = fault.kind == ImageFaultKind::sector_damaged
                                  ? "is damaged: its EDC fails, and its P and Q parity cannot "
                                    "mend it"
                                  : "was not read when the disc was dumped";
            TextLine line = line_of("cannot read %s in %s: sector %s (at %s",
                                    {name, root, number(fault.sector), time_of(fault.sector)});
            if (!read.data_file.empty()) {
                compose(line, " of %s", {host_text(read.data_file)});
            }
            compose(line, ") %s; rip the disc again, or read it in a drive", {{why, false}});
            return line;
        }
        case ImageFaultKind::image_truncated:
            return line_of(
                "%s in %s ended after %s of %s bytes: the image lacks the last %s sectors of its "
                "volume, as an incomplete download or copy leaves it",
                {name, root, number(read.reached), number(read.counted), number(fault.lacking)});
        case ImageFaultKind::chd_other_thread:
            return line_of(
                "cannot read %s in %s: hunk %s (frame %s) was asked for by a thread "
                "other than the one that opened the CHD",
                hunk);
    }
    return {};
}

TextLine image_too_large_line(const std::string& disc_name, const std::string& root,
                              std::uint64_t size) {
    return line_of("%s in %s holds %s bytes; a sample may hold at most 2147483647",
                   {{disc_name, false}, host_text(root), number(size)});
}
