// The data file that a sheet or a descriptor names, found as a reader of
// sheets from anywhere finds it: sheets travel between machines and systems
// with their images, and name their files in whatever form and code page
// the machine that wrote them had.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct DataFileName {
    std::optional<std::string> path;  // the host path of the file; none when nowhere
    std::string shown;                // the name as a message shows it, in UTF-8
    // None was found, and the name shown is one of a share or a device, which
    // was not looked up.
    bool not_followed = false;
};

// `written` is the name's bytes as the file at `sheet_path` holds them. Each
// of its readings is tried: the bytes as they stand, and where they are no
// UTF-8, as code page 932 and as code page 1252. A reading is found as an
// absolute path where it is one and exists, else below the sheet's folder
// (a name in another case too), else by its last component beside the sheet,
// for a path of the machine that wrote it; else, as a last resort, the first
// absolute reading whose kind the host could not tell (its open then tells
// what it is). A reading that names a share or a
// device (files.h) is never looked up, since the file that writes it comes
// from anyone: only its last component is tried beside the sheet.
DataFileName find_data_file(const std::string& sheet_path, std::string_view written);

// A name of code page 1252 as UTF-8; its five unassigned bytes stand for the
// control characters of the same value, as Windows reads them.
std::string cp1252_as_utf8(std::string_view bytes);
