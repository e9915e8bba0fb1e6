// vxtract: copies the voices and sound effects of the game's CD into WAVE
// files in the current directory, after a short dialogue on the console.
// Whatever stands on the command line is ignored, and every run ends with
// status 1.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "catalogue/catalogue.h"
#include "messages/messages.h"
#include "platform/console.h"
#include "platform/interruption.h"
#include "run/answers.h"
#include "run/probe.h"
#include "wave/wave.h"

namespace {

// Indexed by the sample number itself; no category has more than 292 samples.
std::array<std::string, 300> path_table;

[[noreturn]] void reject_range() {
    write_out(range_message);
    end_run();
}

bool within(std::optional<std::int32_t> answer, std::int32_t low, std::int32_t high) {
    return answer && low <= *answer && *answer <= high;
}

struct Range {
    std::int32_t first;
    std::int32_t last;
};

Range ask_range(std::int32_t category) {
    if (category == bonus_category) {
        write_out(bonus_menu);
        write_out(answer_prompt);
        std::optional<std::int32_t> answer = read_number();
        if (!within(answer, 1, bonus_answers)) {
            reject_range();
        }
        return {*answer, *answer};
    }
    std::int32_t count = sample_count(category);
    write_out(format_text(count_message.data(), count));
    write_out(first_number_prompt);
    std::optional<std::int32_t> first = read_number();
    write_out(last_number_prompt);
    std::optional<std::int32_t> last = read_number();
    if (!first || !last || *first < 1 || *last < *first || *last > count) {
        reject_range();
    }
    return {*first, *last};
}

}  // namespace

int main() {
    prepare_console();
    catch_interruptions();

    write_out(drive_prompt);
    char drive_letter = read_drive_letter();
    write_out(category_menu);
    std::optional<std::int32_t> category = read_number();
    if (!within(category, 0, category_count - 1)) {
        reject_range();
    }
    Range range = ask_range(*category);

    // Every path is built before any disc file is opened.
    for (std::int32_t number = range.first; number <= range.last; ++number) {
        DiscLocation location = map_sample(*category, number);
        path_table[number] = build_source_path(drive_letter, location.directory_index,
                                               location.bank_prefix, location.code);
    }

    for (std::int32_t number = range.first; number <= range.last; ++number) {
        const std::string& path = path_table[number];
        write_err(
            format_text("\n-- No.%d -- file name = %s\ncheckig size .", number, path.c_str()));
        std::int32_t byte_count = probe_size(path);
        write_err(format_text("ok.\nsize = %d byte\n\n", byte_count));
        write_wave(*category, number, path, byte_count);
    }
    end_run();
}
