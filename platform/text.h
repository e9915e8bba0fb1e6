// Texts in code pages other than the host's own, as the host converts them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Bytes of code page 932 (Shift_JIS as Windows writes it) as UTF-8; none
// when they are not valid in it.
std::optional<std::string> cp932_as_utf8(std::string_view bytes);
