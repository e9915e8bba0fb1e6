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
#include "disc/data_file.h"
#include "disc/disc_file.h"
#include "disc/image_drive.h"
#include "image/basics.h"
#include "messages/image_faults.h"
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

std::string joined(const std::vector<std::string_view>& names);

bool open_in_image(Drive& drive, const DiscPathParts& parts, DiscFile& file, TextLine& refusal) {
    ImageFault fault;
    std::optional<Extent> extent = find_file(drive.image.volume, parts.names, &fault);
    if (!extent) {
        // A directory that could not be read, rather than a file not there.
        if (fault.kind != ImageFaultKind::none) {
            refusal = image_read_failure_line(
                {joined(parts.names), drive.root, drive.image.data_file, 0, 0}, fault);
        }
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
    // A folder named in place of the image it holds: the hint names them.
    constexpr std::array<std::string_view, 9> image_endings{".chd", ".cue", ".iso", ".bin", ".ccd",
                                                            ".mds", ".nrg", ".ecm", ".m3u"};
    constexpr std::size_t images_shown = 4;
    std::size_t images = 0;
    for (const std::string& name : *names) {
        const bool image =
            std::any_of(image_endings.begin(), image_endings.end(), [&](std::string_view ending) {
                return name.size() > ending.size() &&
                       same_ignoring_ascii_case(
                           std::string_view(name).substr(name.size() - ending.size()), ending);
            });
        if (image && images++ < images_shown) {
            detail += (detail.empty() ? "" : ", ") + name;
        }
    }
    if (images > images_shown) {
        detail += ", ...";
    }
    return images == 0 ? RootProblem::no_disc_folders : RootProblem::images_in_folder;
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

// Opens what a root path is, a folder or an image, into the drive, and says
// why it holds no disc file when it does not.
RootProblem open_root(Drive& drive, std::string& detail) {
    switch (path_kind(drive.root)) {
        case PathKind::missing:
            return RootProblem::missing;
        case PathKind::folder:
            drive.source = &folder_source;
            return RootProblem::none;
        case PathKind::file:
        case PathKind::device: {
            const RootProblem problem = open_image_drive(drive.root, drive.image, detail);
            if (problem == RootProblem::none) {
                drive.source = &image_source;
            }
            return problem;
        }
        case PathKind::other:
        case PathKind::unknown:
            break;
    }
    return RootProblem::unopenable;
}

// A playlist of a set's discs: each entry, taken relative to the playlist,
// tried in order, and the first that holds the disc's folders used; when
// none does, the problem names each entry and what it was.
void resolve_playlist(Drive& drive, const std::vector<std::string>& entries) {
    const std::string playlist = drive.root;
    std::vector<PlaylistEntry> tried;
    for (const std::string& written : entries) {
        const DataFileName name = find_data_file(playlist, written);
        if (!name.path) {
            tried.push_back({name.shown, RootProblem::missing, {}});
            continue;
        }
        Drive entry;
        entry.root = *name.path;
        std::string detail;
        RootProblem problem = open_root(entry, detail);
        if (problem == RootProblem::playlist) {
            problem = RootProblem::nested_playlist;
        }
        if (problem == RootProblem::none) {
            problem = entry.source->without_disc(entry, detail);
        }
        if (problem == RootProblem::none) {
            drive.root = entry.root;
            drive.source = entry.source;
            drive.image = std::move(entry.image);
            return;
        }
        tried.push_back({name.shown, problem, detail});
    }
    drive.problem = RootProblem::playlist_without_disc;
    drive.detail = playlist_entries_detail(tried);
}

void resolve(Drive& drive, char letter) {
    std::optional<std::string> root;
    if (is_drive_letter(letter)) {
        drive.variable = drive_variable(letter);
        std::optional<std::string> value = host_variable(drive.variable);
        if (value) {
            // Set, and not empty once read.
            std::string named = drive_root_of(*value);
            if (!named.empty()) {
                root = std::move(named);
            }
        } else {
            // POSIX tells the two apart; Windows finds none by this name.
            std::string misnamed = drive.variable;
            misnamed.back() = static_cast<char>(misnamed.back() - 'A' + 'a');
            if (host_variable(misnamed)) {
                drive.misnamed = misnamed;
            }
        }
    }
    if (!root) {
        root = default_drive_root(letter);
    }
    if (!root) {
        return;
    }
    drive.root = *root;
    drive.problem = open_root(drive, drive.detail);
    if (drive.problem == RootProblem::playlist) {
        drive.problem = RootProblem::none;
        resolve_playlist(drive, playlist_entries(drive.root).value_or(std::vector<std::string>()));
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
    return drive_problem_line(parts.letter, drive.root, problem, drive.variable, detail,
                              drive.misnamed);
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
    try {
        return open_file(disc_path);
    } catch (const std::bad_alloc&) {
        // What the drive keeps of the file on the way to it.
        const std::unique_ptr<Drive>& drive =
            drives_[static_cast<unsigned char>(disc_path.empty() ? 0 : disc_path[0])];
        return RunFailure{
            Failure::not_found, disc_path,
            image_read_failure_line({disc_path, drive ? drive->root : std::string(), {}, 0, 0},
                                    ImageFault{ImageFaultKind::out_of_memory})};
    }
}

OrFailure<OpenDiscFile> DiscDrives::open_file(const std::string& disc_path) {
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
                                             drive.variable, drive.detail, drive.misnamed)};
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

DiscDrives::Checked DiscDrives::check(
    char letter, const std::function<bool(std::uint64_t done, std::uint64_t all)>& progress) {
    Drive& drive = drive_of(letter);
    Checked checked{Checked::Kind::unusable, {}, drive.root, {}, {}, {}};
    if (drive.source == nullptr) {
        if (!drive.root.empty()) {
            checked.problem =
                drive_problem_line(letter, drive.root, drive.problem, drive.variable, drive.detail);
        }
        return checked;
    }
    if (drive.source != &image_source) {
        checked.kind = Checked::Kind::folder;
        return checked;
    }
    checked.kind = Checked::Kind::image;
    checked.data_file = drive.image.data_file;
    try {
        checked.track = check_track(drive.image.volume, progress);
        if (!checked.track.interrupted && drive.image.reader) {
            checked.whole = drive.image.reader->check_whole();
        }
    } catch (const std::bad_alloc&) {
        // The list of bad sectors, or a container's whole check.
        checked.kind = Checked::Kind::unusable;
        checked.problem =
            drive_problem_line(letter, drive.root, RootProblem::out_of_memory, drive.variable, {});
    }
    return checked;
}

std::optional<DiscDrives::Place> DiscDrives::place_of(const std::string& disc_path) {
    std::optional<DiscPathParts> parts = split_disc_path(disc_path);
    if (!parts) {
        return std::nullopt;
    }
    Drive& drive = drive_of(parts->letter);
    if (drive.source != &image_source) {
        return std::nullopt;
    }
    const std::optional<Extent> extent = find_file(drive.image.volume, parts->names);
    if (!extent) {
        return std::nullopt;
    }
    return Place{extent->sector, extent->size};
}
