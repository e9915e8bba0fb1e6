// Files as the host reaches them, for the disc sources: folders, files and
// devices by host path, read in order or at an offset. Reads and opens that a
// signal interrupts are tried again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/read_result.h"

// What a path names: nothing (missing), something that exists (a folder, a
// file, a block device, or something else), or unknown where the host could
// not tell (a permission, a read error, a share that does not answer), which
// is never taken for something that exists.
enum class PathKind { missing, folder, file, device, other, unknown };
PathKind path_kind(const std::string& path);

// A path whose lookup alone would leave this machine's own files: on Windows
// a share (\\host\share, //host, \\?\UNC\, WebDAV's \\host@SSL@443\), a
// device or a namespace of the system (\\.\, \\?\ but for a drive's path,
// \??\, a DOS device name such as COM1 or NUL.txt in any of its names), where
// the host would offer the user's credentials to whoever wrote the path; on
// POSIX none. Names that a file brings (a sheet's data file) are never looked
// up when they are such a path; what the user writes may be one.
bool names_network_or_device(std::string_view path);

// A failure of the host on a path: the system's error code (errno, or
// GetLastError on Windows), worded by host_error_text.
struct HostError {
    std::string path;
    int error = 0;
};

struct HostFile;

// Null when the file cannot be opened, with the system's error code in
// `error` when one is given. It waits as the host's open waits: for the disc
// files of a folder, where the disc's own files are.
HostFile* open_host_file(const std::string& path, int* error = nullptr);

// Opens a file that a user or another file names (a root, the data file of a
// sheet) without waiting on what is no regular file, such as a FIFO or a
// serial port, and tells from the open file what it is. Null unless it is a
// regular file, or, where `device_too`, a block device; `kind` says which,
// or other for any other file, or missing; the system's error code of a
// failed open in `error` when one is given.
HostFile* open_regular_file(const std::string& path, bool device_too, PathKind& kind,
                            int* error = nullptr);

using HostRead = ReadResult;
// Fills the buffer from the file's position; fewer bytes only at the end of
// the file or with a read error.
HostRead read_host_file(HostFile* file, unsigned char* buffer, std::size_t size);
// The same from an offset, leaving the position alone.
HostRead read_host_file_at(HostFile* file, std::uint64_t offset, unsigned char* buffer,
                           std::size_t size);
// Goes past the next `size` bytes as read_host_file reads them, failing
// where it would fail, for a count that needs no bytes: where the host can,
// they never leave the system (Linux's sendfile to /dev/null), else they are
// read into `scratch`, which has room for `size`.
HostRead skip_host_file(HostFile* file, std::size_t size, unsigned char* scratch);
// In bytes; a device's too.
std::uint64_t host_file_size(HostFile* file);
void close_host_file(HostFile* file);

// The value of an environment variable, held as UTF-8 on Windows; none when
// it is not set.
std::optional<std::string> host_variable(const std::string& name);

// The root of a drive letter that no variable maps: /mnt/<letter> on POSIX,
// where WSL puts the Windows drives, and none for a character that is not a
// letter; on Windows the letter's own drive, such as q:\, whose disc paths are
// then opened as they stand.
std::optional<std::string> default_drive_root(char letter);

// The host path of the file that disc names stand for below a folder, each
// name found as the host finds it: on POSIX as written, else without regard
// to case (ASCII and the Latin letters of code page 1252, as Windows matches
// them), and a file name also with the ";1" version suffix; on Windows as
// written, since its names are case-blind. None when a name is not there.
std::optional<std::string> find_below(const std::string& folder,
                                      const std::vector<std::string_view>& names);

// The folder that holds a file, for the names a CUE sheet gives, and the
// file's own name.
std::string folder_of(const std::string& path);

// The names in a folder, "." and ".." left out, in byte order; none when it
// cannot be listed, with the system's error code in `error`.
std::optional<std::vector<std::string>> list_folder(const std::string& folder, int& error);
// The host path joined with one name below it.
std::string path_below(const std::string& folder, std::string_view name);

// The system's own words for an error code, in the user's language (strerror,
// FormatMessageW), as a host text.
std::string host_error_text(int error);
// The error of a drive without a disc in it (ENOMEDIUM, ERROR_NOT_READY).
bool is_no_medium_error(int error);
// The error of a disk that is full, or of a quota used up.
bool is_disk_full_error(int error);
// A name of the current folder as a full host path, for messages.
std::string full_host_path(const std::string& name);
std::string file_name_of(const std::string& path);
// A path that starts from a root (/ on POSIX; a drive, a share or a \ on
// Windows) rather than from the current folder.
bool is_absolute_path(const std::string& path);
