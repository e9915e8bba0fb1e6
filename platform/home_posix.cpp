/*
 * Asks host_variable for HOME and folds an empty value into none.
 */
#include "platform/files.h"
#include "platform/home.h"

std::optional<std::string> home_folder() {
    std::optional<std::string> home = host_variable("HOME");
    return home && !home->empty() ? home : std::nullopt;
}
