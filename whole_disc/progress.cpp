/*
 * Joins a bar of fixed width, a padded count, the run's label and any file name, then cuts the
 * line by bytes from the right.
 */
#include "whole_disc/progress.h"

#include <algorithm>

namespace {

constexpr int bar_width = 30;

}  // namespace

std::string progress_bar(std::int32_t files_done, std::int32_t total, std::string_view run,
                         std::string_view file, int columns) {
    std::int32_t done = std::clamp(files_done, 0, std::max(total, 1));
    int filled = total > 0 ? static_cast<int>(std::int64_t{done} * bar_width / total) : 0;
    std::string counted = std::to_string(done) + "/" + std::to_string(total);
    std::string line = "[";
    line.append(static_cast<std::size_t>(filled), '#');
    line.append(static_cast<std::size_t>(bar_width - filled), '.');
    line += "] ";
    // Pads the count to the width of total/total, so that the label keeps its column: 7 of 1619
    // gets three blanks. The clamp above keeps this subtraction from wrapping.
    line.append(std::to_string(total).size() * 2 + 1 - counted.size(), ' ');
    line += counted;
    line += "  ";
    line += run;
    if (!file.empty()) {
        line += "  ";
        line += file;
    }
    std::size_t room = columns > 1 ? static_cast<std::size_t>(columns - 1) : 0;
    if (line.size() > room) {
        line.resize(room);
    }
    return line;
}
