// The user's home folder, for a path that users write with a leading ~.
#pragma once

#include <optional>
#include <string>

// HOME on POSIX, USERPROFILE on Windows; none when it is not set or empty.
std::optional<std::string> home_folder();
