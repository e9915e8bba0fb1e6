// The Japanese texts of the dialogue, as the Shift_JIS bytes written to the
// console. Each text is followed in memory by a null character, so that one with
// a %d can serve as a format pattern.
#pragma once

#include <string_view>

extern const std::string_view drive_prompt;
extern const std::string_view category_menu;
extern const std::string_view range_message;
extern const std::string_view count_message;
extern const std::string_view bonus_menu;
