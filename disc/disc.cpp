// The disc sources: a drive letter is resolved once per run to what it stands
// for, a folder or an image, and each kind of source opens, reads and closes
// disc files its own way through one table of operations. On Windows a
// letter that no variable maps is the folder of its own drive, so that its
// disc paths are opened as they stand.
#include "disc/disc.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <new>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "catalogue/catalogue.h"
#include "disc/disc_file.h"
#include "disc/image_drive.h"
#include "image/basics.h"
#include "messages/messages.h"
#include "messages/root_problems.h"
#include "platform/files.h"

namespace {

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

}  // namespace

namespace {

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

bool open_in_folder(Drive& drive, const DiscPathParts& parts, DiscFile& file, TextLine& refusal) {
    std::optional<std::string> path = find_below(drive.root, parts.names);
    if (!path) {
        return false;
    }
    file.host_path = *path;
    int error = 0;
    file.host = open_host_file(*path, &error);
    if (file.host == nullptr && error != 0) {
        refusal = explanation_line(Explanation::open_failed,
                                   {host_text(*path), host_text(host_error_text(error))});
    }
    return file.host != nullptr;
}

bool open_in_image(Drive& drive, const DiscPathParts& parts, DiscFile& file, TextLine&) {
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

constexpr SourceOperations folder_source{open_in_folder, read_host, skip_host, close_host,
                                         folder_without_disc};
constexpr SourceOperations image_source{open_in_image, read_image, skip_image, close_image,
                                        image_without_disc};

void resolve(Drive& drive, char letter) {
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

// Tells an image drive's reader the places of the files it will read, up to
// the first that is not on the disc, where the run ends.
void hand_over_reads(Drive& drive, char letter, const std::vector<std::string>& disc_paths) {
    std::vector<Extent> files;
    try {
        for (const std::string& disc_path : disc_paths) {
            std::optional<DiscPathParts> parts = split_disc_path(disc_path);
            if (!parts || parts->letter != letter) {
                continue;
            }
            std::optional<Extent> extent = find_file(drive.image.volume, parts->names);
            if (!extent) {
                break;
            }
            files.push_back(*extent);
        }
        expect_reads(drive.image, files);
    } catch (const std::bad_alloc&) {
        // Without room for the plan the reader reads along the track.
    }
}

// Why a disc file of a drive that can be used is not there.
TextLine not_on_drive(const Drive& drive, const DiscPathParts& parts) {
    std::string detail;
    RootProblem problem = drive.source->without_disc(drive, detail);
    if (problem == RootProblem::none) {
        return explanation_line(Explanation::not_on_disc,
                                {{joined(parts.names), false}, host_text(drive.root)});
    }
    return drive_problem_line(parts.letter, drive.root, problem, drive.variable, detail);
}

}  // namespace

bool is_drive_letter(char character) {
    char upper = ascii_upper(character);
    return upper >= 'A' && upper <= 'Z';
}

std::string drive_variable(char letter) {
    return std::string("VXTRACT_DRIVE_") + ascii_upper(letter);
}

void DiscFileCloser::operator()(DiscFile* file) const {
    file->source->close(*file);
    delete file;
}

DiscDrives::DiscDrives() = default;
DiscDrives::~DiscDrives() = default;

DiscDrives::Drive& DiscDrives::drive_of(char letter) {
    std::unique_ptr<Drive>& drive = drives_[static_cast<unsigned char>(letter)];
    if (!drive) {
        drive = std::make_unique<Drive>();
        resolve(*drive, letter);
        if (drive->source == &image_source) {
            hand_over_reads(*drive, letter, expected_);
        }
    }
    return *drive;
}

void DiscDrives::expect_reads(std::vector<std::string> disc_paths) {
    expected_ = std::move(disc_paths);
}

OrFailure<OpenDiscFile> DiscDrives::open(const std::string& disc_path) {
    const RunFailure not_found{Failure::not_found, disc_path, {}};
    std::optional<DiscPathParts> parts = split_disc_path(disc_path);
    if (!parts) {
        return not_found;
    }
    Drive& drive = drive_of(parts->letter);
    if (!is_drive_letter(parts->letter)) {
        return RunFailure{Failure::not_found, disc_path, not_a_letter_line(parts->letter)};
    }
    if (drive.root.empty()) {
        return not_found;
    }
    if (drive.source == nullptr) {
        return RunFailure{Failure::not_found, disc_path,
                          drive_problem_line(parts->letter, drive.root, drive.problem,
                                             drive.variable, drive.detail)};
    }
    // Closed by its owner only once it is open.
    auto file = std::make_unique<DiscFile>();
    TextLine refusal;
    if (!drive.source->open(drive, *parts, *file, refusal)) {
        return RunFailure{Failure::not_found, disc_path,
                          refusal.empty() ? not_on_drive(drive, *parts) : refusal};
    }
    file->source = drive.source;
    file->drive = &drive;
    file->names = joined(parts->names);
    return OpenDiscFile(file.release());
}

DiscRead read_disc_file(DiscFile* file, unsigned char* buffer, std::size_t size) {
    return file->source->read(*file, buffer, size);
}

DiscRead skip_disc_file(DiscFile* file, std::size_t size, unsigned char* scratch) {
    return file->source->skip(*file, size, scratch);
}

std::optional<std::uint64_t> disc_file_size(const DiscFile* file) {
    if (file->volume != nullptr) {
        return file->extent.size;
    }
    return host_file_size(file->host);
}
