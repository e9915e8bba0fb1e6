// Windows: the program holds every text as UTF-8 and the host takes UTF-16;
// the Windows files of platform/ convert at their edge with these.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// None when the bytes are no UTF-8.
std::optional<std::wstring> utf16_of(std::string_view utf8);
std::string utf8_of(std::wstring_view utf16);
