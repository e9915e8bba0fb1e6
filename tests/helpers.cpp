/*
 * Gives tests real files on disk: a temporary folder tied to an object's lifetime, and functions
 * that fill it and look into it. A folder that cannot be made or a write seen to fail throws,
 * while trouble in removing the folder is ignored.
 */
#include "tests/helpers.h"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace test {

namespace {

std::filesystem::path fresh_folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vxtract-test-XXXXXX").string();
    // mkdtemp makes the folder and writes its name over the six X's in place, so the string must
    // be writable and afterwards holds the real path.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a folder like " + pattern);
    }
    return pattern;
}

}  // namespace

TempDir::TempDir() : path(fresh_folder()) {}

TempDir::~TempDir() {
    // With an error code, remove_all reports a failed removal there instead of throwing out of the
    // destructor, which would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
    // A bare file name has an empty parent, which is no folder to create.
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path());
    }
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream failed too, so one check covers both the open and the write.
    if (!stream) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::string counting_bytes(std::size_t length) {
    std::string bytes(length, '\0');
    for (std::size_t i = 0; i < length; ++i) {
        // The mask wraps the count: byte 255 is 0xFF, byte 256 is 0 again and byte 257 is 1.
        bytes[i] = static_cast<char>(i & 0xFF);
    }
    return bytes;
}

std::vector<std::string> folder_entries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // The iterator's order is unspecified; sorting lets a test compare against a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace test
