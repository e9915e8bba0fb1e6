// The names that an unnamed output file may take on its way to its own: a
// hidden temporary name in the folder of the path, which tells the process
// that made it, so that a later one can tell a leftover from a file that is
// still being written.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The folder of a path, "." for a name alone; `separators` are the host's.
std::string output_folder(const std::string& path, std::string_view separators);

// ".vxtract-<process>-<name>.tmp" beside the path.
std::string temporary_path(const std::string& path, std::string_view separators,
                           unsigned long process);

// The process that a name of a folder was made by as a temporary name; none
// for any other name.
std::optional<unsigned long> temporary_name_owner(std::string_view name);
