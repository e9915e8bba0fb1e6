// What users write in a drive variable: a path as cmd's set keeps it, with
// the double quotes of Explorer's "Copy as path" around it, or as a shell
// leaves it in single quotes, with its ~ unexpanded.
#include <string>

#include "disc/disc.h"
#include "platform/home.h"
#include "platform/plain_text.h"

std::string drive_root_of(const std::string& value) {
    std::string root = value;
    if (root.size() >= 2 && starts_with(root, '"') && ends_with(root, '"')) {
        root = root.substr(1, root.size() - 2);
    }
    const bool home_first = root == "~" || starts_with(root, "~/") || starts_with(root, "~\\");
    if (home_first) {
        if (std::optional<std::string> home = home_folder()) {
            root = *home + root.substr(1);
        }
    }
    return root;
}
