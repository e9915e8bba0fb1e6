// For the Windows host files: texts are UTF-8 inside the program and UTF-16
// at the system's wide functions.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

std::wstring wide_from_utf8(std::string_view text);
std::string utf8_from_wide(std::wstring_view text);
// What FormatMessageW says of a system error code, without its line end.
std::string system_reason(DWORD error);
