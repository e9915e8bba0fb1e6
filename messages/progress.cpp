// The progress lines of each sample on standard error. "checkig", so
// spelt, is the heading the tool has always had.
#include "messages/messages.h"
#include "platform/console.h"

const std::string_view writing_file_prefix = "writing file ";
namespace {
constexpr std::string_view done_line = "done.\n";
}  // namespace

const std::string_view sample_done = done_line.substr(0, done_line.size() - 1);
const std::string_view sample_done_line = done_line;
const std::string_view progress_dot = ".";

std::string sample_heading(std::int32_t number, const std::string& disc_path) {
    return format_text("\n-- No.%d -- file name = %s\ncheckig size .", number, disc_path.c_str());
}

std::string sample_size_line(std::int32_t byte_count) {
    return format_text("ok.\nsize = %d byte\n\n", byte_count);
}

std::string writing_file_line(const std::string& output_name) {
    return std::string(writing_file_prefix) + output_name + " .";
}
