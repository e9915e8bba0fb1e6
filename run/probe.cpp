/*
 * Skips through the file in steps of progress_step and adds up what each step yields until one
 * comes back short. The first failure met ends the count and is returned in its place.
 */
#include "run/probe.h"

#include <cstdint>
#include <memory>
#include <new>

#include "disc/disc.h"
#include "messages/messages.h"
#include "platform/console.h"
#include "platform/interruption.h"
#include "wave/wave.h"

OrFailure<std::int32_t> probe_size(DiscDrives& drives, const std::string& disc_path) {
    // Room for the bytes that a source has to read to count them.
    std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[progress_step]);
    if (!block) {
        return RunFailure{Failure::memory, {}, {}};
    }
    OrFailure<OpenDiscFile> opened = drives.open(disc_path);
    if (opened.failed()) {
        return opened.failure();
    }
    DiscFile* file = opened.value().get();
    std::int64_t byte_count = 0;
    for (;;) {
        DiscRead read = skip_disc_file(file, progress_step, block.get());
        // Tested before the read's own result, so that an interruption which also cuts the read
        // short is not reported as a read error.
        if (interrupted()) {
            return RunFailure{Failure::interrupted, {}, {}};
        }
        byte_count += static_cast<std::int64_t>(read.bytes);
        if (read.failed) {
            return RunFailure{Failure::read_error, disc_path, explain_read_failure(file, read)};
        }
        if (byte_count > INT32_MAX) {
            return RunFailure{Failure::too_large, disc_path, explain_too_large(file)};
        }
        // A file of exactly two steps shows two dots, then ends here on a third read of 0 bytes.
        if (read.bytes < progress_step) {
            break;
        }
        // The count is a multiple of the step.
        write_err(progress_dot);
    }
    return static_cast<std::int32_t>(byte_count);
}
