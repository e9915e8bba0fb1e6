#include "run/probe.h"

#include <array>
#include <cstdint>

#include "disc/disc.h"
#include "messages/messages.h"
#include "platform/console.h"
#include "platform/interruption.h"
#include "wave/wave.h"

namespace {

std::array<unsigned char, progress_step> probe_block;

}  // namespace

std::int32_t probe_size(const std::string& disc_path) {
    DiscFile* file = open_disc_file(disc_path);
    if (file == nullptr) {
        fail(Failure::not_found, disc_path, explain_not_found(disc_path));
    }
    std::int64_t byte_count = 0;
    for (;;) {
        DiscRead read = skip_disc_file(file, probe_block.size(), probe_block.data());
        if (interrupted()) {
            end_interrupted();
        }
        byte_count += static_cast<std::int64_t>(read.bytes);
        if (read.failed) {
            fail(Failure::read_error, disc_path, explain_read_failure(file, read));
        }
        if (byte_count > INT32_MAX) {
            fail(Failure::too_large, disc_path, explain_too_large(file));
        }
        if (read.bytes < probe_block.size()) {
            break;
        }
        // The count is a multiple of the step.
        write_err(".");
    }
    close_disc_file(file);
    return static_cast<std::int32_t>(byte_count);
}
