// Windows: the program holds every text as UTF-8 and the host takes UTF-16;
// the Windows files of platform/ convert at their edge with these.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// None when the bytes are no UTF-8.
std::optional<std::wstring> utf16_of(std::string_view utf8);
std::string utf8_of(std::wstring_view utf16);
// The bytes of a code page (code page 932 for the program's own texts,
// CP_UTF8 for the host's) as UTF-16, for showing: a byte that begins no
// character becomes the host's stand-in for it.
std::wstring utf16_in_code_page(unsigned code_page, std::string_view bytes);

// A path as the wide functions take it: one too long for them in the
// extended-length form ("\\?\" before its full path); empty for bytes that
// are no UTF-8.
std::wstring host_path(const std::string& path);
