// vxtract: copies the voices and sound effects of the game's CD into WAVE
// files in the current directory, after a short dialogue on the console.
// Whatever stands on the command line is ignored, and every run ends with
// status 1.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/catalogue.h"
#include "disc/disc.h"
#include "messages/messages.h"
#include "platform/console.h"
#include "platform/interruption.h"
#include "platform/threads.h"
#include "run/answers.h"
#include "run/probe.h"
#include "wave/wave.h"

namespace {

bool within(std::optional<std::int32_t> answer, std::int32_t low, std::int32_t high) {
    return answer && low <= *answer && *answer <= high;
}

struct Range {
    std::int32_t first;
    std::int32_t last;
};

// None when the answers give no range of the category.
std::optional<Range> ask_range(std::int32_t category) {
    if (category == bonus_category) {
        write_out(bonus_menu);
        write_out(answer_prompt);
        std::optional<std::int32_t> answer = read_number();
        if (!within(answer, 1, bonus_answers)) {
            return std::nullopt;
        }
        return Range{*answer, *answer};
    }
    std::int32_t count = sample_count(category);
    write_out(format_text(count_message.data(), count));
    write_out(first_number_prompt);
    std::optional<std::int32_t> first = read_number();
    write_out(last_number_prompt);
    std::optional<std::int32_t> last = read_number();
    if (!first || !last || *first < 1 || *last < *first || *last > count) {
        return std::nullopt;
    }
    return Range{*first, *last};
}

// Writes the samples of the range, each after its size probe; the run's
// drives and WAVE writer live as long as this, and are closed when it ends.
std::optional<RunFailure> extract(char drive_letter, std::int32_t category, Range range) {
    // Indexed by the sample number itself; no category has more than 292
    // samples. Every path is built before any disc file is opened.
    std::array<std::string, 300> paths;
    for (std::int32_t number = range.first; number <= range.last; ++number) {
        DiscLocation location = map_sample(category, number);
        OrFailure<std::string> path = build_source_path(drive_letter, location.directory_index,
                                                        location.bank_prefix, location.code);
        if (path.failed()) {
            return path.failure();
        }
        paths[number] = std::move(path.value());
    }

    DiscDrives drives;
    // The size probe reads each file, then the writer reads it again.
    std::vector<std::string> reading_order;
    for (std::int32_t number = range.first; number <= range.last; ++number) {
        reading_order.insert(reading_order.end(), 2, paths[number]);
    }
    drives.expect_reads(std::move(reading_order));
    WaveWriter writer;
    for (std::int32_t number = range.first; number <= range.last; ++number) {
        const std::string& path = paths[number];
        write_err(sample_heading(number, path));
        OrFailure<std::int32_t> byte_count = probe_size(drives, path);
        if (byte_count.failed()) {
            return byte_count.failure();
        }
        write_err(sample_size_line(byte_count.value()));
        if (std::optional<RunFailure> failure =
                writer.write(drives, category, number, path, byte_count.value())) {
            return failure;
        }
    }
    return std::nullopt;
}

// The message on standard output, then the line that explains it, when there
// is one, on standard error; an interruption ends the run as it ends a
// program, also one that came first and made a wait fail: a run that Ctrl-C
// cut short is never explained as a failure.
[[noreturn]] void end_with(const RunFailure& failure) {
    if (failure.failure == Failure::interrupted || interrupted()) {
        end_interrupted();
    }
    if (failure.failure == Failure::memory) {
        write_out(unformatted_message(failure.failure));
    } else {
        write_out(failure_message(failure.failure, failure.name));
    }
    if (!failure.explanation.empty()) {
        write_err_line(failure.explanation);
    }
    end_run();
}

}  // namespace

int main() {
    share_one_heap_among_threads();
    prepare_console();
    catch_interruptions();

    write_out(drive_prompt);
    char drive_letter = read_drive_letter();
    write_out(category_menu);
    std::optional<std::int32_t> category = read_number();
    std::optional<Range> range;
    if (within(category, 0, category_count - 1)) {
        range = ask_range(*category);
    }
    if (!range) {
        write_out(range_message);
        end_run();
    }
    if (std::optional<RunFailure> failure = extract(drive_letter, *category, *range)) {
        end_with(*failure);
    }
    end_run();
}
