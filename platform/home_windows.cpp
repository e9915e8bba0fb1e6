// HOME, where a POSIX shell for Windows sets it, may be that shell's own
// folder; the user's is the profile's.
#include "platform/files.h"
#include "platform/home.h"

std::optional<std::string> home_folder() {
    std::optional<std::string> home = host_variable("USERPROFILE");
    return home && !home->empty() ? home : std::nullopt;
}
