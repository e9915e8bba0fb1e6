// The host's side of a drive's image: the root file or device that a drive
// letter names, and the data file that a sheet or descriptor names in it,
// opened as host files and handed to the table of formats as readers.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "image/formats.h"
#include "messages/root_problems.h"

// Opens the image that a root file or device stands for into `stack`; the
// problem says why it cannot be used, with the data file that a sheet or
// descriptor names, or the system's reason, as the detail.
RootProblem open_image_drive(const std::string& root, ImageStack& stack, std::string& detail);

// The entries of a playlist (.m3u) that a root file is, as their bytes stand;
// none when it is no playlist.
std::optional<std::vector<std::string>> playlist_entries(const std::string& root);
