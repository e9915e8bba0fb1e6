// The progress bar over the whole disc, as one line of a terminal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Such as "[#######.............]  812/1619  05-oze  oze_017.wav", cut to fit
// in `columns` less one, so that the terminal never wraps it.
std::string progress_bar(std::int32_t files_done, std::int32_t total, std::string_view run,
                         std::string_view file, int columns);
