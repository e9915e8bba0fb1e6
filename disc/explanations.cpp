// The lines that explain why an open disc file failed to read or is too
// large, from what the source knows of it.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "disc/disc.h"
#include "disc/disc_file.h"
#include "image/basics.h"
#include "messages/image_faults.h"
#include "messages/messages.h"
#include "platform/files.h"

// A null `volume` marks a file in a folder, whose reason is the system error in `read`; for a file
// on an image the reason is the fault kept in the file itself.
TextLine explain_read_failure(const DiscFile* file, const DiscRead& read,
                              std::optional<std::uint64_t> expected) {
    const Drive& drive = *file->drive;
    const std::uint64_t reached = file->position;
    if (!expected) {
        expected = disc_file_size(file);
    }
    // With no size from the caller or the file, the count reached stands in for it, so both
    // numbers in the line are then the same.
    const std::string counted = std::to_string(expected.value_or(reached));
    if (file->volume == nullptr) {
        // A zero error means the system gave no reason, so the file ended: stopping at 100 of 400
        // bytes shows 100 and 400.
        if (read.error == 0) {
            return explanation_line(
                Explanation::ended_early,
                {host_text(file->host_path), {std::to_string(reached), false}, {counted, false}});
        }
        return explanation_line(Explanation::read_failed, {host_text(file->host_path),
                                                           host_text(host_error_text(read.error))});
    }
    return image_read_failure_line(
        {file->names, drive.root, drive.image.data_file, reached, expected.value_or(reached)},
        file->fault);
}

TextLine explain_too_large(const DiscFile* file) {
    std::optional<std::uint64_t> size = disc_file_size(file);
    if (file->volume != nullptr) {
        return image_too_large_line(file->names, file->drive->root, size.value_or(0));
    }
    // A size up to 2147483647 would not explain the refusal, so it is left out; 2147483648 is the
    // first one shown.
    if (!size || *size <= INT32_MAX) {
        return explanation_line(Explanation::too_large_unknown_size, {host_text(file->host_path)});
    }
    return explanation_line(Explanation::too_large,
                            {host_text(file->host_path), {std::to_string(*size), false}});
}
