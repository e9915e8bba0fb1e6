// A playlist of the discs of a set (.m3u, as emulators take it): one file
// name a line, in UTF-8 or a code page, lines ending in LF or CR LF, with
// comments and extended directives after "#". Known by its content: a small
// text whose every line is a comment or a file name with an extension, or
// any name after an "#EXTM3U" that opens it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "image/format.h"
#include "image/image.h"

// The entries in order, as their bytes stand, blanks around them left out;
// none when the text is no playlist (a NUL or other control character, a
// line that is a CUE sheet's or a descriptor's, no entry at all).
std::optional<std::vector<std::string>> parse_playlist(std::string_view text);

bool is_playlist(const ImageReader& file);

// The row of the table of formats: its entries are roots of their own,
// which the host resolves.
FormatOpening open_playlist(FormatInput input);
