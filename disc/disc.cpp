// The disc sources: a drive letter is resolved once per run to what it stands
// for, a folder or an image, and each kind of source opens, reads and closes
// disc files its own way through one table of operations. On Windows a
// letter that no variable maps is the folder of its own drive, so that its
// disc paths are opened as they stand.
#include "disc/disc.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "catalogue/catalogue.h"
#include "disc/image_drive.h"
#include "image/basics.h"
#include "messages/image_faults.h"
#include "messages/messages.h"
#include "messages/root_problems.h"
#include "platform/files.h"

namespace {

// A disc path taken apart: its drive letter and the names after ":\".
struct DiscPathParts {
    char letter;
    std::vector<std::string_view> names;
};

std::optional<DiscPathParts> split_disc_path(std::string_view disc_path) {
    if (disc_path.size() < 3 || disc_path.substr(1, 2) != ":\\") {
        return std::nullopt;
    }
    DiscPathParts parts{disc_path[0], {}};
    std::size_t start = 3;
    for (;;) {
        std::size_t end = disc_path.find('\\', start);
        std::string_view name = disc_path.substr(start, end - start);
        if (name.empty()) {
            return std::nullopt;
        }
        parts.names.push_back(name);
        if (end == std::string_view::npos) {
            return parts;
        }
        start = end + 1;
    }
}

struct Drive;

struct SourceOperations {
    // Fills in the file's own fields; false when the file is not there.
    bool (*open)(Drive& drive, const DiscPathParts& parts, DiscFile& file);
    DiscRead (*read)(DiscFile& file, unsigned char* buffer, std::size_t size);
    DiscRead (*skip)(DiscFile& file, std::size_t size, unsigned char* scratch);
    void (*close)(DiscFile& file);
};

// What a drive letter stands for, found at its first disc path.
struct Drive {
    bool resolved = false;
    const SourceOperations* source = nullptr;  // none when the root cannot be used
    std::string variable;                      // VXTRACT_DRIVE_<L> for a letter
    std::string root;
    RootProblem problem = RootProblem::none;
    std::string detail;
    ImageStack image;
    // The host path of the last disc file of this drive that the host
    // refused to open, and the system's reason.
    std::string refused_path;
    int open_error = 0;
};

}  // namespace

struct DiscFile {
    const SourceOperations* source = nullptr;  // none while the slot is free
    const Drive* drive = nullptr;
    std::string names;      // on the disc, such as VX05_PCM/0521.MUS
    std::string host_path;  // in a folder
    HostFile* host = nullptr;
    const Volume* volume = nullptr;
    Extent extent{};
    std::uint64_t position = 0;  // bytes read so far
    ImageFault fault{};          // of the image read that failed
};

namespace {

// The run never has more than one disc file open; the second slot is slack.
// The files live here rather than on the heap, so that a run that ends on a
// failure leaves nothing unowned.
std::array<DiscFile, 2> disc_files;

// One per byte value of the drive letter.
std::array<Drive, 256> drives;

DiscRead read_host(DiscFile& file, unsigned char* buffer, std::size_t size) {
    HostRead read = read_host_file(file.host, buffer, size);
    file.position += read.bytes;
    return read;
}

DiscRead skip_host(DiscFile& file, std::size_t size, unsigned char* scratch) {
    HostRead skipped = skip_host_file(file.host, size, scratch);
    file.position += skipped.bytes;
    return skipped;
}

void close_host(DiscFile& file) {
    close_host_file(file.host);
}

bool open_in_folder(Drive& drive, const DiscPathParts& parts, DiscFile& file) {
    std::optional<std::string> path = find_below(drive.root, parts.names);
    if (!path) {
        return false;
    }
    file.host_path = *path;
    file.host = open_host_file(*path, &drive.open_error);
    if (file.host == nullptr) {
        drive.refused_path = *path;
    }
    return file.host != nullptr;
}

bool open_in_image(Drive& drive, const DiscPathParts& parts, DiscFile& file) {
    std::optional<Extent> extent = find_file(drive.image.volume, parts.names);
    if (!extent) {
        return false;
    }
    file.volume = &drive.image.volume;
    file.extent = *extent;
    file.position = 0;
    return true;
}

DiscRead read_image(DiscFile& file, unsigned char* buffer, std::size_t size) {
    const ImageRead read = read_extent(*file.volume, file.extent, file.position, buffer, size);
    file.position += read.bytes;
    file.fault = read.fault;
    return {read.bytes, read.failed, read.fault.error};
}

// An image's sectors are read and checked on the way, so skipping is reading.
DiscRead skip_image(DiscFile& file, std::size_t size, unsigned char* scratch) {
    return read_image(file, scratch, size);
}

void close_image(DiscFile&) {}

constexpr SourceOperations folder_source{open_in_folder, read_host, skip_host, close_host};
constexpr SourceOperations image_source{open_in_image, read_image, skip_image, close_image};

std::string joined(const std::vector<std::string_view>& names) {
    std::string path;
    for (std::string_view name : names) {
        if (!path.empty()) {
            path += '/';
        }
        path += name;
    }
    return path;
}

bool holds_a_disc_folder(const std::vector<std::string>& names) {
    const std::vector<std::string_view> wanted = disc_folder_names();
    return std::any_of(names.begin(), names.end(), [&](const std::string& name) {
        return std::any_of(wanted.begin(), wanted.end(), [&](std::string_view folder) {
            return same_ignoring_ascii_case(name, folder);
        });
    });
}

// Why a folder root that is usable does not hold a disc file: it cannot be
// listed, or it holds none of the disc's folders, perhaps in a folder below it.
RootProblem folder_without_disc(const Drive& drive, std::string& detail) {
    int error = 0;
    std::optional<std::vector<std::string>> names = list_folder(drive.root, error);
    if (!names) {
        detail = host_error_text(error);
        return RootProblem::unlistable;
    }
    if (holds_a_disc_folder(*names)) {
        return RootProblem::none;
    }
    for (const std::string& name : *names) {
        // What is no folder cannot be listed.
        const std::string below = path_below(drive.root, name);
        std::optional<std::vector<std::string>> inner = list_folder(below, error);
        if (inner && holds_a_disc_folder(*inner)) {
            detail = below;
            return RootProblem::disc_folders_below;
        }
    }
    return RootProblem::no_disc_folders;
}

// The same for an image, whose root is all that can be mapped.
RootProblem image_without_disc(const Drive& drive, std::string& detail) {
    constexpr std::size_t names_shown = 4;
    std::vector<std::string> names = root_names(drive.image.volume, 4096);
    if (holds_a_disc_folder(names)) {
        return RootProblem::none;
    }
    if (names.empty()) {
        return RootProblem::no_disc_folders;
    }
    for (std::size_t i = 0; i < names.size() && i < names_shown; ++i) {
        detail += (i == 0 ? "" : ", ") + names[i];
    }
    if (names.size() > names_shown) {
        detail += ", ...";
    }
    return RootProblem::other_folders_in_image;
}

void resolve(Drive& drive, char letter) {
    drive.resolved = true;
    std::optional<std::string> root;
    if (is_drive_letter(letter)) {
        drive.variable = drive_variable(letter);
        // Set and not empty.
        std::optional<std::string> value = host_variable(drive.variable);
        if (value && !value->empty()) {
            root = value;
        }
    }
    if (!root) {
        root = default_drive_root(letter);
    }
    if (!root) {
        return;
    }
    drive.root = *root;
    PathKind kind = path_kind(drive.root);
    switch (kind) {
        case PathKind::missing:
            drive.problem = RootProblem::missing;
            return;
        case PathKind::folder:
            drive.source = &folder_source;
            return;
        case PathKind::file:
        case PathKind::device:
            drive.problem = open_image_drive(drive.root, drive.image, drive.detail);
            if (drive.problem == RootProblem::none) {
                drive.source = &image_source;
            }
            return;
        case PathKind::other:
            drive.problem = RootProblem::unopenable;
            return;
    }
}

Drive& drive_of(char letter) {
    Drive& drive = drives[static_cast<unsigned char>(letter)];
    if (!drive.resolved) {
        resolve(drive, letter);
    }
    return drive;
}

}  // namespace

bool is_drive_letter(char character) {
    char upper = ascii_upper(character);
    return upper >= 'A' && upper <= 'Z';
}

std::string drive_variable(char letter) {
    return std::string("VXTRACT_DRIVE_") + ascii_upper(letter);
}

DiscFile* open_disc_file(const std::string& disc_path) {
    std::optional<DiscPathParts> parts = split_disc_path(disc_path);
    if (!parts) {
        return nullptr;
    }
    Drive& drive = drive_of(parts->letter);
    if (drive.source == nullptr) {
        return nullptr;
    }
    drive.open_error = 0;
    for (DiscFile& file : disc_files) {
        if (file.source == nullptr) {
            if (!drive.source->open(drive, *parts, file)) {
                file = DiscFile{};
                return nullptr;
            }
            file.source = drive.source;
            file.drive = &drive;
            file.names = joined(parts->names);
            return &file;
        }
    }
    return nullptr;
}

DiscRead read_disc_file(DiscFile* file, unsigned char* buffer, std::size_t size) {
    return file->source->read(*file, buffer, size);
}

DiscRead skip_disc_file(DiscFile* file, std::size_t size, unsigned char* scratch) {
    return file->source->skip(*file, size, scratch);
}

void close_disc_file(DiscFile* file) {
    file->source->close(*file);
    *file = DiscFile{};
}

void forget_drives() {
    for (DiscFile& file : disc_files) {
        if (file.source != nullptr) {
            close_disc_file(&file);
        }
    }
    for (Drive& drive : drives) {
        drive = Drive{};
    }
}

std::optional<std::uint64_t> disc_file_size(const DiscFile* file) {
    if (file->volume != nullptr) {
        return file->extent.size;
    }
    return host_file_size(file->host);
}

TextLine explain_not_found(const std::string& disc_path) {
    std::optional<DiscPathParts> parts = split_disc_path(disc_path);
    if (!parts) {
        return {};
    }
    if (!is_drive_letter(parts->letter)) {
        return not_a_letter_line(parts->letter);
    }
    const Drive& drive = drive_of(parts->letter);
    if (drive.root.empty()) {
        return {};
    }
    if (drive.problem == RootProblem::none && drive.source != nullptr) {
        const std::string names = joined(parts->names);
        if (drive.open_error != 0) {
            return explanation_line(
                Explanation::open_failed,
                {host_text(drive.refused_path), host_text(host_error_text(drive.open_error))});
        }
        std::string detail;
        RootProblem problem = drive.source == &folder_source ? folder_without_disc(drive, detail)
                                                             : image_without_disc(drive, detail);
        if (problem == RootProblem::none) {
            return explanation_line(Explanation::not_on_disc,
                                    {{names, false}, host_text(drive.root)});
        }
        return drive_problem_line(parts->letter, drive.root, problem, drive.variable, detail);
    }
    return drive_problem_line(parts->letter, drive.root, drive.problem, drive.variable,
                              drive.detail);
}

TextLine explain_read_failure(const DiscFile* file, const DiscRead& read,
                              std::optional<std::uint64_t> expected) {
    const Drive& drive = *file->drive;
    const std::uint64_t reached = file->position;
    if (!expected) {
        expected = disc_file_size(file);
    }
    const std::string counted = std::to_string(expected.value_or(reached));
    if (file->volume == nullptr) {
        if (read.error == 0) {
            return explanation_line(
                Explanation::ended_early,
                {host_text(file->host_path), {std::to_string(reached), false}, {counted, false}});
        }
        return explanation_line(Explanation::read_failed, {host_text(file->host_path),
                                                           host_text(host_error_text(read.error))});
    }
    return image_read_failure_line(
        {file->names, drive.root, drive.image.data_file, reached, expected.value_or(reached)},
        file->fault);
}

TextLine explain_too_large(const DiscFile* file) {
    std::optional<std::uint64_t> size = disc_file_size(file);
    if (file->volume != nullptr) {
        return image_too_large_line(file->names, file->drive->root, size.value_or(0));
    }
    if (!size || *size <= INT32_MAX) {
        return explanation_line(Explanation::too_large_unknown_size, {host_text(file->host_path)});
    }
    return explanation_line(Explanation::too_large,
                            {host_text(file->host_path), {std::to_string(*size), false}});
}
