// The lines that explain why an open disc file failed to read or is too
// large, from what the source knows of it.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "disc/disc.h"
#include "disc/disc_file.h"
#include "image/basics.h"
#include "messages/messages.h"
#include "platform/files.h"

namespace {

struct ChdFaultWords {
    ChdFaultKind kind;
    Explanation explanation;
};
constexpr std::array<ChdFaultWords, 6> chd_fault_words{{
    {ChdFaultKind::host_read, Explanation::chd_hunk_unreadable},
    {ChdFaultKind::past_end, Explanation::chd_hunk_past_end},
    {ChdFaultKind::bad_length, Explanation::chd_hunk_too_long},
    {ChdFaultKind::bad_codec_data, Explanation::chd_hunk_undecodable},
    {ChdFaultKind::bad_crc, Explanation::chd_hunk_bad_crc},
    {ChdFaultKind::bad_reference, Explanation::chd_hunk_bad_reference},
}};

// The hunk of a CHD that a read failed in, and why.
std::optional<TextLine> explain_chd_fault(const DiscFile& file, const DiscRead& read) {
    ChdFault fault = chd_last_fault(*file.drive->image.chd);
    // A host read that failed without a reason is a file that ended.
    if (fault.kind == ChdFaultKind::host_read && read.error == 0) {
        fault.kind = ChdFaultKind::past_end;
    }
    for (const ChdFaultWords& words : chd_fault_words) {
        if (words.kind == fault.kind) {
            std::vector<TextPiece> pieces{{file.names, false},
                                          host_text(file.drive->root),
                                          {std::to_string(fault.hunk), false},
                                          {std::to_string(fault.frame), false}};
            if (fault.kind == ChdFaultKind::host_read) {
                pieces.push_back(host_text(host_error_text(read.error)));
            }
            return explanation_line(words.explanation, pieces);
        }
    }
    return std::nullopt;
}

}  // namespace

TextLine explain_read_failure(const DiscFile* file, const DiscRead& read,
                              std::optional<std::uint64_t> expected) {
    const Drive& drive = *file->drive;
    const std::uint64_t reached = file->position;
    if (!expected) {
        expected = disc_file_size(file);
    }
    const std::string counted = std::to_string(expected.value_or(reached));
    if (file->volume == nullptr) {
        if (read.error == 0) {
            return explanation_line(
                Explanation::ended_early,
                {host_text(file->host_path), {std::to_string(reached), false}, {counted, false}});
        }
        return explanation_line(Explanation::read_failed, {host_text(file->host_path),
                                                           host_text(host_error_text(read.error))});
    }
    if (drive.image.chd) {
        if (std::optional<TextLine> line = explain_chd_fault(*file, read)) {
            return *line;
        }
    }
    if (read.error == 0) {
        return explanation_line(Explanation::ended_early_in_image,
                                {{file->names, false},
                                 host_text(drive.root),
                                 {std::to_string(reached), false},
                                 {counted, false}});
    }
    // The sector of the image file that failed, counted from the file's start.
    const DataTrack& track = file->volume->track;
    const std::uint64_t offset =
        track.start +
        (std::uint64_t{file->extent.sector} + reached / user_bytes) * track.layout.stride;
    const std::string sector = std::to_string(offset / track.layout.stride);
    const std::string reason = host_error_text(read.error);
    if (drive.image.data_file.empty()) {
        return explanation_line(
            Explanation::read_failed_in_image,
            {{file->names, false}, host_text(drive.root), {sector, false}, host_text(reason)});
    }
    return explanation_line(Explanation::read_failed_in_data_file,
                            {{file->names, false},
                             host_text(drive.root),
                             host_text(drive.image.data_file),
                             {sector, false},
                             host_text(reason)});
}

TextLine explain_too_large(const DiscFile* file) {
    std::optional<std::uint64_t> size = disc_file_size(file);
    if (file->volume != nullptr) {
        return explanation_line(Explanation::too_large_in_image,
                                {{file->names, false},
                                 host_text(file->drive->root),
                                 {std::to_string(size.value_or(0)), false}});
    }
    if (!size || *size <= INT32_MAX) {
        return explanation_line(Explanation::too_large_unknown_size, {host_text(file->host_path)});
    }
    return explanation_line(Explanation::too_large,
                            {host_text(file->host_path), {std::to_string(*size), false}});
}
