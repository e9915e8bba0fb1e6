/*
 * Words errno codes, tells an empty drive and a full disk by them, and completes names from the
 * current folder.
 */
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/files.h"
#include "platform/posix_system.h"

std::string host_error_text(int error) {
    return std::strerror(error);
}

bool is_no_medium_error(int error) {
    return is_no_medium_errno(error);
}

bool is_disk_full_error(int error) {
    return error == ENOSPC || error == EDQUOT;
}

std::string full_host_path(const std::string& name) {
    std::string folder(4096, '\0');
    while (getcwd(folder.data(), folder.size()) == nullptr) {
        if (errno != ERANGE) {
            return name;
        }
        folder.resize(folder.size() * 2);
    }
    // Drops the zeros after the path, which would otherwise stand between folder and name.
    folder.resize(std::strlen(folder.c_str()));
    return path_below(folder, name);
}
