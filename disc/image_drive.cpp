// What a root file is comes from what it holds, never from its name: each
// kind of root is one row of a table, found by its content, that describes
// where the data track lies, in the root itself or in a data file it names.
#include "disc/image_drive.h"

#include <array>

#include "disc/data_file.h"
#include "image/chd.h"
#include "platform/interruption.h"

namespace {

ImageRead read_host_image(void* context, std::uint64_t offset, unsigned char* buffer,
                          std::size_t size) {
    return read_host_file_at(static_cast<HostFile*>(context), offset, buffer, size);
}

// The bytes of a host file, for the image reader.
ImageReader image_reader(HostFile* file) {
    return {file, read_host_image, host_file_size(file)};
}

// What is wrong with the data file a root names, in the words of its kind.
struct DataFileProblems {
    RootProblem missing;
    RootProblem not_a_file;
    RootProblem unreadable;
    RootProblem no_volume;
};
constexpr DataFileProblems sheet_problems{
    RootProblem::cue_data_missing, RootProblem::cue_data_not_a_file,
    RootProblem::cue_data_unreadable, RootProblem::cue_data_no_volume};
constexpr DataFileProblems descriptor_problems{
    RootProblem::descriptor_data_missing, RootProblem::descriptor_data_not_a_file,
    RootProblem::descriptor_data_unreadable, RootProblem::descriptor_data_no_volume};

// Where a root's data track lies.
struct RootDescription {
    RootProblem problem = RootProblem::none;  // why the root itself is no disc
    std::string data_file;                    // as the root names it; empty: the root itself
    std::optional<DataTrack> track;           // exactly, where the root says so
    TrackPlace place{0, 0};                   // else where to look for it
};

RootDescription no_disc(RootProblem problem) {
    RootDescription description;
    description.problem = problem;
    return description;
}

std::string stem_of(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

RootDescription describe_cue_sheet(const ImageReader& file, const std::string&) {
    const CueSheet cue = parse_cue_sheet(whole_sheet(file).value_or(std::string()));
    switch (cue.problem) {
        case CueProblem::none:
            return {RootProblem::none, cue.data.file_name, cue.data.track};
        case CueProblem::no_data_track:
            return no_disc(RootProblem::cue_no_data_track);
        case CueProblem::not_a_cue_sheet:
            break;
    }
    return no_disc(RootProblem::not_a_disc);
}

// A CloneCD image is the .img of the descriptor's own name.
RootDescription describe_clonecd(const ImageReader& file, const std::string& root) {
    const std::optional<TrackPlace> place =
        parse_clonecd_descriptor(whole_sheet(file).value_or(std::string()));
    return {RootProblem::none, stem_of(file_name_of(root)) + ".img", std::nullopt,
            place.value_or(TrackPlace{0, 0})};
}

// An Alcohol image is the .mdf of the descriptor's own name; a descriptor
// whose blocks cannot be followed leaves the .mdf's content to show its track.
RootDescription describe_alcohol(const ImageReader& file, const std::string& root) {
    return {RootProblem::none, stem_of(file_name_of(root)) + ".mdf", std::nullopt,
            parse_alcohol_descriptor(file).value_or(TrackPlace{0, 0})};
}

RootDescription in_the_root(std::optional<DataTrack> track) {
    if (!track) {
        return no_disc(RootProblem::no_volume);
    }
    return {RootProblem::none, {}, track};
}

RootDescription describe_nero(const ImageReader& file, const std::string&) {
    return in_the_root(find_nero_data_track(file));
}

bool is_raw_image(const ImageReader& file) {
    return find_data_track(file).has_value();
}

RootDescription describe_raw(const ImageReader& file, const std::string&) {
    return in_the_root(find_data_track(file));
}

// The volume on a data track of the host file `host`, which the drive then
// holds.
RootProblem open_volume_of(HostFile* host, const ImageReader& file, const DataTrack& track,
                           ImageDrive& drive) {
    std::optional<Volume> volume = open_volume(file, track);
    if (!volume) {
        return RootProblem::no_volume;
    }
    drive.file = host;
    drive.volume = *volume;
    return RootProblem::none;
}

// A CHD wraps the host's reader: it is read as its own reader of the data
// track's 2048-byte sectors, decoded by workers that take no interruption.
struct ChdProblemWords {
    ChdProblem chd;
    RootProblem root;
};
constexpr std::array<ChdProblemWords, 9> chd_problems{{
    {ChdProblem::not_chd, RootProblem::not_a_disc},
    {ChdProblem::unreadable, RootProblem::unopenable},
    {ChdProblem::old_version, RootProblem::chd_old_version},
    {ChdProblem::newer_version, RootProblem::chd_newer_version},
    {ChdProblem::has_parent, RootProblem::chd_has_parent},
    {ChdProblem::not_cd, RootProblem::chd_not_cd},
    {ChdProblem::unknown_codec, RootProblem::chd_unknown_codec},
    {ChdProblem::damaged, RootProblem::chd_damaged},
    {ChdProblem::no_data_track, RootProblem::chd_no_data_track},
}};

RootProblem open_chd_volume(HostFile* host, const ImageReader& file, ImageDrive& drive) {
    ChdOptions options;
    options.start_worker = block_interruptions_in_this_thread;
    options.interrupted = interrupted;
    ChdOpened opened = open_chd(file, options);
    for (const ChdProblemWords& words : chd_problems) {
        if (words.chd == opened.problem) {
            return words.root;
        }
    }
    drive.chd = std::move(opened.disc);
    const RootProblem problem =
        open_volume_of(host, chd_data_track(*drive.chd), DataTrack{{2048, 0}, 0}, drive);
    if (problem != RootProblem::none) {
        drive.chd.reset();
    }
    return problem;
}

struct RootKind {
    bool (*detect)(const ImageReader& file);
    // Where its data track lies, in the root or in a data file it names.
    RootDescription (*describe)(const ImageReader& file, const std::string& root);
    const DataFileProblems* problems;  // for the data file it names
    // Or a reader of the track's 2048-byte sectors that wraps the root's.
    RootProblem (*wrap)(HostFile* host, const ImageReader& file, ImageDrive& drive);
};

// Those that a signature shows come first; a raw image is what is left.
constexpr std::array<RootKind, 6> root_kinds{{
    {looks_like_chd, nullptr, nullptr, open_chd_volume},
    {is_clonecd_descriptor, describe_clonecd, &descriptor_problems, nullptr},
    {is_alcohol_descriptor, describe_alcohol, &descriptor_problems, nullptr},
    {is_nero_image, describe_nero, nullptr, nullptr},
    {is_cue_sheet, describe_cue_sheet, &sheet_problems, nullptr},
    {is_raw_image, describe_raw, nullptr, nullptr},
}};

RootProblem open_data_file(const std::string& root, const RootDescription& description,
                           const DataFileProblems& problems, ImageDrive& drive,
                           std::string& detail) {
    const DataFileName name = find_data_file(root, description.data_file);
    detail = name.shown;
    if (!name.path) {
        return problems.missing;
    }
    PathKind kind = PathKind::missing;
    HostFile* data = open_regular_file(*name.path, false, kind);
    if (data == nullptr) {
        return kind == PathKind::file || kind == PathKind::missing ? problems.unreadable
                                                                   : problems.not_a_file;
    }
    const ImageReader reader = image_reader(data);
    const std::optional<DataTrack> track =
        description.track ? description.track : locate_data_track(reader, description.place);
    if (!track || open_volume_of(data, reader, *track, drive) != RootProblem::none) {
        close_host_file(data);
        return problems.no_volume;
    }
    drive.data_file = file_name_of(*name.path);
    return RootProblem::none;
}

}  // namespace

RootProblem open_image_drive(const std::string& root, ImageDrive& drive, std::string& detail) {
    PathKind kind = PathKind::missing;
    int error = 0;
    HostFile* file = open_regular_file(root, true, kind, &error);
    if (file == nullptr) {
        if (is_no_medium_error(error)) {
            return RootProblem::no_disc_in_drive;
        }
        if (kind == PathKind::missing) {
            return RootProblem::missing;
        }
        if (kind == PathKind::file && error != 0) {
            detail = host_error_text(error);
            return RootProblem::open_failed;
        }
        return RootProblem::unopenable;
    }
    ImageReader reader = image_reader(file);
    const bool is_device = kind == PathKind::device;
    if (reader.size == 0) {
        // An empty drive may open, and say so at its first read.
        unsigned char byte = 0;
        const bool no_medium =
            is_device && is_no_medium_error(reader.read_at(file, 0, &byte, 1).error);
        close_host_file(file);
        if (no_medium) {
            return RootProblem::no_disc_in_drive;
        }
        return is_device ? RootProblem::unopenable : RootProblem::empty;
    }
    if (is_device) {
        // A CD device gives the data track's 2048-byte sectors.
        RootProblem problem = open_volume_of(file, reader, DataTrack{{2048, 0}, 0}, drive);
        if (problem != RootProblem::none) {
            close_host_file(file);
        }
        return problem;
    }
    for (const RootKind& root_kind : root_kinds) {
        if (!root_kind.detect(reader)) {
            continue;
        }
        if (root_kind.wrap != nullptr) {
            const RootProblem problem = root_kind.wrap(file, reader, drive);
            if (problem != RootProblem::none) {
                close_host_file(file);
            }
            return problem;
        }
        const RootDescription description = root_kind.describe(reader, root);
        RootProblem problem = description.problem;
        if (problem == RootProblem::none && description.data_file.empty()) {
            problem = open_volume_of(file, reader, *description.track, drive);
            if (problem == RootProblem::none) {
                return problem;
            }
        }
        close_host_file(file);
        if (problem == RootProblem::none) {
            problem = open_data_file(root, description, *root_kind.problems, drive, detail);
        }
        return problem;
    }
    close_host_file(file);
    return RootProblem::not_a_disc;
}

void close_image_drive(ImageDrive& drive) {
    // Its workers read the host file until they are stopped.
    drive.chd.reset();
    if (drive.file != nullptr) {
        close_host_file(drive.file);
    }
    drive = ImageDrive{};
}
