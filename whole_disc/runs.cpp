/*
 * Turns the catalogue into a list of runs, each with the answers to feed vxtract's dialogue, and
 * reads what comes back. take_output gathers piped bytes into lines, and end_line counts the
 * finished files and keeps the newest lines, all in one RunOutput that has to be passed again with
 * each batch of bytes. run_end reads that record without changing it and belongs after the last
 * bytes: a done line as the newest text means a normal end, and otherwise it searches backwards
 * for a known message.
 */
#include "whole_disc/runs.h"

#include <algorithm>
#include <array>

#include "catalogue/catalogue.h"
#include "messages/messages.h"
#include "messages/root_problems.h"
#include "messages/whole_disc.h"
#include "platform/plain_text.h"

namespace {

constexpr std::size_t kept_lines = 8;
constexpr std::size_t longest_line = 4096;

// Right for 0 to 99 only; 5 gives "05".
std::string two_digits(std::int32_t number) {
    return std::string(1, static_cast<char>('0' + number / 10)) +
           static_cast<char>('0' + number % 10);
}

// A failure's message without the line ends around it.
std::string message_words(Failure failure) {
    return std::string(trimmed(failure_message(failure), "\n"));
}

// The beginning of each message a run can end with, and what it is of.
struct MessageBeginning {
    // Compared with the start of an output line, so more text may follow it there.
    std::string words;
    bool one_disc_file;
    bool write_error;
};
std::vector<MessageBeginning> message_beginnings() {
    std::vector<MessageBeginning> beginnings{{std::string(range_message), false, false}};
    for (Failure failure : {Failure::not_found, Failure::read_error, Failure::too_large}) {
        beginnings.push_back({message_words(failure), true, false});
    }
    beginnings.push_back({message_words(Failure::write_error), false, true});
    beginnings.push_back({message_words(Failure::memory), false, false});
    return beginnings;
}

// The file that a "writing file" line names, up to the blank after it.
std::string_view named_file(std::string_view line) {
    line.remove_prefix(writing_file_prefix.size());
    return line.substr(0, line.find(' '));
}

// The prompts that stand before a message on its line, since the answers
// come from a pipe and are not echoed.
std::string_view without_prompts(std::string_view line) {
    const std::array<std::string_view, 3> prompts{answer_prompt, first_number_prompt,
                                                  last_number_prompt};
    // Prompts can pile up in any order, so the passes repeat until one removes nothing. An empty
    // prompt would match forever and keep the loop from ending.
    for (bool removed = true; removed;) {
        removed = false;
        for (std::string_view prompt : prompts) {
            if (starts_with(line, prompt)) {
                line.remove_prefix(prompt.size());
                removed = true;
            }
        }
    }
    return line;
}

// Closes the line in hand. The carriage return goes first, since the test for a done line looks at
// the very end. The text is moved into the deque, and a moved-from string has unspecified
// contents, hence the clear at the end.
void end_line(RunOutput& output) {
    if (ends_with(output.line, '\r')) {
        output.line.pop_back();
    }
    if (starts_with(output.line, writing_file_prefix) && ends_with(output.line, sample_done)) {
        ++output.files_written;
        output.written.emplace_back(named_file(output.line));
    }
    output.last_lines.push_back(std::move(output.line));
    if (output.last_lines.size() > kept_lines) {
        output.last_lines.pop_front();
    }
    output.line.clear();
}

}  // namespace

std::vector<DiscRun> disc_runs(char drive_letter) {
    std::vector<DiscRun> runs;
    std::string letter(1, drive_letter);
    for (std::int32_t category = 0; category < category_count; ++category) {
        std::string_view word = output_word(category);
        word.remove_suffix(ends_with(word, '_') ? 1 : 0);
        std::string name =
            whole_disc_text(WholeDiscText::range_run_label, {two_digits(category), word});
        // The answers stand in the order drive, category, numbers. With letter q, category 5 gets
        // q, 5, 1 and its sample count, one a line; a bonus run has a single number after its
        // category.
        std::string first = letter + "\n" + std::to_string(category) + "\n";
        if (category != bonus_category) {
            std::int32_t count = sample_count(category);
            runs.push_back({name, whole_disc_text(WholeDiscText::range_log_name, {name}),
                            first + "1\n" + std::to_string(count) + "\n", count, drive_letter,
                            category, 1, count});
            continue;
        }
        // Each bonus voice is a run of its own with one file, so its first and last are the same
        // number.
        for (std::int32_t answer = 1; answer <= bonus_answers; ++answer) {
            std::string number = std::to_string(answer);
            runs.push_back({whole_disc_text(WholeDiscText::bonus_run_label, {name, number}),
                            whole_disc_text(WholeDiscText::bonus_log_name, {name, number}),
                            first + number + "\n", 1, drive_letter, category, answer, answer});
        }
    }
    return runs;
}

// Keeps the answer order of disc_runs, with `first` in place of 1. It writes two numbers, so it
// suits a range and not a bonus run, whose answers hold one.
std::string answers_from(const DiscRun& run, std::int32_t first) {
    return std::string(1, run.drive_letter) + "\n" + std::to_string(run.category) + "\n" +
           std::to_string(first) + "\n" + std::to_string(run.last) + "\n";
}

void take_output(RunOutput& output, std::string_view bytes) {
    for (char byte : bytes) {
        if (byte == '\n') {
            // Past 4096 bytes the rest of a line is dropped, but its newline still ends it.
            end_line(output);
        } else if (output.line.size() < longest_line) {
            output.line += byte;
        }
    }
    // This looks at the unfinished line, so that the file in hand is known before its line ends.
    // The blank must have arrived, since until then the name may be cut short between two batches.
    const std::string_view line = output.line;
    if (starts_with(line, writing_file_prefix) &&
        line.find(' ', writing_file_prefix.size()) != std::string_view::npos) {
        output.current_file = std::string(named_file(line));
    }
}

RunEnd run_end(const RunOutput& output) {
    std::vector<std::string> lines(output.last_lines.begin(), output.last_lines.end());
    std::string last = output.line;
    if (ends_with(last, '\r')) {
        last.pop_back();
    }
    if (!last.empty()) {
        lines.push_back(last);
    }
    RunEnd end;
    // A done line that still lacks its newline sits in `last` and does not count as a normal end.
    if (last.empty() && !lines.empty() && starts_with(lines.back(), writing_file_prefix) &&
        ends_with(lines.back(), sample_done)) {
        end.normal = true;
        return end;
    }
    static const std::vector<MessageBeginning> beginnings = message_beginnings();
    // Newest first, so that the latest message wins over earlier ones. At most nine lines are
    // searched: the eight kept and the unfinished one.
    for (std::size_t i = lines.size(); i-- > 0;) {
        std::string_view line = without_prompts(lines[i]);
        auto beginning =
            std::find_if(beginnings.begin(), beginnings.end(),
                         [&](const MessageBeginning& b) { return starts_with(line, b.words); });
        if (beginning == beginnings.end()) {
            continue;
        }
        end.message = std::string(line);
        end.write_error = beginning->write_error;
        end.one_disc_file = beginning->one_disc_file;
        // The search starts on the line after the message and passes over blank ones.
        auto explanation =
            std::find_if(lines.begin() + static_cast<std::ptrdiff_t>(i) + 1, lines.end(),
                         [](const std::string& l) { return !l.empty(); });
        if (explanation != lines.end()) {
            end.explanation = *explanation;
            end.root_unusable = starts_with(*explanation, root_problem_prefix);
        }
        return end;
    }
    // An end that vxtract does not write: its last words, whatever they are.
    for (std::size_t i = lines.size(); i-- > 0;) {
        // Lines that hold nothing but prompts are passed over, so that an open question is not
        // given as the reason.
        if (!without_prompts(lines[i]).empty()) {
            end.message = std::string(without_prompts(lines[i]));
            return end;
        }
    }
    end.message = whole_disc_text(WholeDiscText::no_output);
    return end;
}
