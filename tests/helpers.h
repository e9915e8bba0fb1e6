// Files and folders for every test: a temporary folder, whole files read and
// written, bytes of a known pattern, a folder's names.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace test {

// A fresh folder, removed with everything in it when the object goes.
struct TempDir {
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path path;
};

// The whole file; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);
// Creates the file and any folder above it; throws when it cannot.
void write_file(const std::filesystem::path& path, std::string_view bytes);
inline void write_file(const std::filesystem::path& path, const std::vector<unsigned char>& bytes) {
    write_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Bytes 0, 1, 2, ... 255, 0, 1, ... of the given length.
std::string counting_bytes(std::size_t length);

// The file names in a folder, sorted.
std::vector<std::string> folder_entries(const std::filesystem::path& folder);

}  // namespace test
