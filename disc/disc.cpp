// The disc sources: a drive letter is resolved once per run to what it stands
// for, a folder or an image, and each kind of source opens, reads and closes
// disc files its own way through one table of operations. On Windows a
// letter that no variable maps is the folder of its own drive, so that its
// disc paths are opened as they stand.
#include "disc/disc.h"

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "disc/image_drive.h"
#include "image/basics.h"
#include "messages/messages.h"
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
    bool (*open)(const Drive& drive, const DiscPathParts& parts, DiscFile& file);
    DiscRead (*read)(DiscFile& file, unsigned char* buffer, std::size_t size);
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
    ImageDrive image;
};

}  // namespace

struct DiscFile {
    const SourceOperations* source = nullptr;  // none while the slot is free
    HostFile* host = nullptr;
    const Volume* volume = nullptr;
    Extent extent{};
    std::uint64_t position = 0;
};

namespace {

// The run never has more than one disc file open; the second slot is slack.
// The files live here rather than on the heap, so that a run that ends on a
// failure leaves nothing unowned.
std::array<DiscFile, 2> disc_files;

// One per byte value of the drive letter.
std::array<Drive, 256> drives;

bool is_letter(char character) {
    char upper = ascii_upper(character);
    return upper >= 'A' && upper <= 'Z';
}

DiscRead read_host(DiscFile& file, unsigned char* buffer, std::size_t size) {
    HostRead read = read_host_file(file.host, buffer, size);
    return {read.bytes, read.failed};
}

void close_host(DiscFile& file) {
    close_host_file(file.host);
}

bool open_in_folder(const Drive& drive, const DiscPathParts& parts, DiscFile& file) {
    std::optional<std::string> path = find_below(drive.root, parts.names);
    file.host = path ? open_host_file(*path) : nullptr;
    return file.host != nullptr;
}

bool open_in_image(const Drive& drive, const DiscPathParts& parts, DiscFile& file) {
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
    ImageRead read = read_extent(*file.volume, file.extent, file.position, buffer, size);
    file.position += read.bytes;
    return {read.bytes, read.failed};
}

void close_image(DiscFile&) {}

constexpr SourceOperations folder_source{open_in_folder, read_host, close_host};
constexpr SourceOperations image_source{open_in_image, read_image, close_image};

void resolve(Drive& drive, char letter) {
    drive.resolved = true;
    std::optional<std::string> root;
    if (is_letter(letter)) {
        drive.variable = std::string("VXTRACT_DRIVE_") + ascii_upper(letter);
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

DiscFile* open_disc_file(const std::string& disc_path) {
    std::optional<DiscPathParts> parts = split_disc_path(disc_path);
    if (!parts) {
        return nullptr;
    }
    Drive& drive = drive_of(parts->letter);
    if (drive.source == nullptr) {
        return nullptr;
    }
    for (DiscFile& file : disc_files) {
        if (file.source == nullptr) {
            if (!drive.source->open(drive, *parts, file)) {
                return nullptr;
            }
            file.source = drive.source;
            return &file;
        }
    }
    return nullptr;
}

DiscRead read_disc_file(DiscFile* file, unsigned char* buffer, std::size_t size) {
    return file->source->read(*file, buffer, size);
}

void close_disc_file(DiscFile* file) {
    file->source->close(*file);
    *file = DiscFile{};
}

std::string drive_problem(const std::string& disc_path) {
    std::optional<DiscPathParts> parts = split_disc_path(disc_path);
    if (!parts || !is_letter(parts->letter)) {
        return {};
    }
    const Drive& drive = drive_of(parts->letter);
    if (drive.problem == RootProblem::none) {
        return {};
    }
    return drive_problem_line(parts->letter, drive.root, drive.problem, drive.variable,
                              drive.detail);
}
