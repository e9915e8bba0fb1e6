// Helpers of the tests: temporary folders, files, the built programs run as a
// user runs them, and an encoder of Japanese texts independent of the program.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace test {

// A fresh folder, removed with everything in it when the object goes.
struct TempDir {
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::filesystem::path path;
};

std::string read_file(const std::filesystem::path& path);
// Creates the file and any folder above it.
void write_file(const std::filesystem::path& path, const std::string& bytes);
// Bytes 0, 1, 2, ... 255, 0, 1, ... of the given length.
std::string counting_bytes(std::size_t length);

struct RunResult {
    std::string out;
    std::string err;
    int status = -1;  // the exit status, or -1 when the process did not exit
};

// Runs the program with the given arguments in the folder, with `input` on its
// standard input and extra variables in its environment.
RunResult run_program(const std::filesystem::path& program,
                      const std::vector<std::string>& arguments, const std::string& input,
                      const std::filesystem::path& folder,
                      const std::map<std::string, std::string>& environment = {});

// The built vxtract, driven like run_program, with drive Q mapped to `disc`.
RunResult run_vxtract(const std::string& input, const std::filesystem::path& folder,
                      const std::filesystem::path& disc,
                      const std::vector<std::string>& arguments = {});

// A text converted by glibc's iconv, such as UTF-8 to CP932.
std::string convert(const std::string& text, const char* from, const char* to);
inline std::string cp932(const std::string& utf8) {
    return convert(utf8, "UTF-8", "CP932");
}

// The file names in a folder, sorted.
std::vector<std::string> folder_entries(const std::filesystem::path& folder);

}  // namespace test
