// What a program that makes its own output folder needs of the host: its
// arguments and environment, absolute paths, where programs are, folders
// made and removed, and files written with the system's reason for a failure.
// Paths and texts are the host's: bytes as given on POSIX, UTF-8 on Windows;
// a failure is a HostError (files.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

// The arguments after the program's name.
std::vector<std::string> program_arguments(int argc, char** argv);

// Children started afterwards see it.
void set_environment_value(const std::string& name, const std::string& value);

// Made absolute against the current folder; none when that cannot be learned.
std::optional<std::string> absolute_path(const std::string& path, HostError& error);

// The folder of this running program; empty when the host cannot tell.
std::string own_folder();
// A program's file name: as given on POSIX, with ".exe" on Windows.
std::string program_file_name(std::string_view stem);
// The first folder of PATH that holds the program, of those written as
// absolute paths: an empty or relative entry, which would be the current
// folder or one below it, is skipped on every host.
std::optional<std::string> find_on_path(const std::string& file_name);
// Why the path cannot be run as a program, as the system's error code (that
// of a folder, or of a file it may not run, for what is no regular file);
// none when it can.
std::optional<int> program_problem(const std::string& path);

// Makes the folder and every missing one above it; those it made go to
// `made`, outermost first, also when a later one fails.
std::optional<HostError> make_folders(const std::string& path, std::vector<std::string>& made);
// An empty folder.
void remove_folder(const std::string& path);
void remove_file(const std::string& path);
// Creates a file in the folder and removes it again.
std::optional<HostError> prove_writable(const std::string& folder);

// The path without the separators that end it, such as "/media/cd/"; a root
// stays as it is.
std::string without_trailing_separators(const std::string& path);
// The path as this program's own calls take it however long it is: on
// Windows, one too long for the plain form in the extended-length form
// ("\\?\" before its full path); as it is on POSIX.
std::string extended_length_path(const std::string& path);
// The folder as a child can be started in it: on Windows, where a current
// folder is at most MAX_PATH less 2 characters unless the system takes long
// paths, a longer one by its short name when that fits; none with the
// system's error when the host cannot give a child that current folder.
std::optional<std::string> folder_to_run_in(const std::string& folder, HostError& error);

// Whether the program's console is its own, made for it as Explorer starts a
// console program, and closes when the program ends; never on POSIX.
bool console_is_its_own();
