/*
 * Builds temporary names and reads the process id back out of them, with no call to the file
 * system.
 */
#include "platform/output_names.h"

#include <string>

#include "platform/plain_text.h"

namespace {

// The Windows sweep spells this prefix and suffix out again in its search pattern, so a change
// here must be made there too.
constexpr std::string_view temporary_prefix = ".vxtract-";
constexpr std::string_view temporary_suffix = ".tmp";

}  // namespace

std::string output_folder(const std::string& path, std::string_view separators) {
    std::size_t last = path.find_last_of(separators);
    if (last == std::string::npos) {
        return ".";
    }
    // A separator at index 0 is the root and stays: "/a.wav" gives "/", "out/a.wav" gives "out".
    return last == 0 ? path.substr(0, 1) : path.substr(0, last);
}

std::string temporary_path(const std::string& path, std::string_view separators,
                           unsigned long process) {
    std::size_t last = path.find_last_of(separators);
    std::size_t name_start = last == std::string::npos ? 0 : last + 1;
    // For process 42, "out/a.wav" becomes "out/.vxtract-42-a.wav.tmp".
    return path.substr(0, name_start) + std::string(temporary_prefix) + std::to_string(process) +
           '-' + path.substr(name_start) + std::string(temporary_suffix);
}

std::optional<unsigned long> temporary_name_owner(std::string_view name) {
    if (!starts_with(name, temporary_prefix) || !ends_with(name, temporary_suffix)) {
        return std::nullopt;
    }
    name.remove_prefix(temporary_prefix.size());
    // The suffix is still on, so "42-.tmp" fails the length test: 2 + 1 + 4 reaches its size, 7.
    // The limit of ten digits keeps std::stoull from throwing on overflow.
    std::size_t digits = name.find_first_not_of("0123456789");
    // The digits, a dash and at least one character of a name.
    if (digits == 0 || digits == std::string_view::npos || name[digits] != '-' ||
        digits + 1 + temporary_suffix.size() >= name.size() || digits > 10) {
        return std::nullopt;
    }
    // A process id has at most 32 bits on either host.
    unsigned long long owner = std::stoull(std::string(name.substr(0, digits)));
    if (owner > 0xFFFFFFFFULL) {
        return std::nullopt;
    }
    return static_cast<unsigned long>(owner);
}
