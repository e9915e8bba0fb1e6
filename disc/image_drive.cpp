#include "disc/image_drive.h"

#include <algorithm>

namespace {

ImageRead read_host_image(void* context, std::uint64_t offset, unsigned char* buffer,
                          std::size_t size) {
    return read_host_file_at(static_cast<HostFile*>(context), offset, buffer, size);
}

// A CUE sheet is a few lines; anything longer is not one.
constexpr std::size_t longest_cue_sheet = std::size_t{64} * 1024;

// The bytes of a host file, for the image reader.
ImageReader image_reader(HostFile* file) {
    return {file, read_host_image, host_file_size(file)};
}

std::string whole_text(const ImageReader& file) {
    std::string text(
        static_cast<std::size_t>(std::min<std::uint64_t>(file.size, longest_cue_sheet)), '\0');
    ImageRead read =
        file.read_at(file.context, 0, reinterpret_cast<unsigned char*>(text.data()), text.size());
    text.resize(read.bytes);
    return text;
}

RootProblem open_volume_of(const ImageReader& file, const DataTrack& track, ImageDrive& drive) {
    std::optional<Volume> volume = open_volume(file, track);
    if (!volume) {
        return RootProblem::no_volume;
    }
    drive.file = static_cast<HostFile*>(file.context);
    drive.volume = *volume;
    return RootProblem::none;
}

RootProblem open_cue_data(const std::string& sheet_path, const ImageReader& sheet,
                          ImageDrive& drive, std::string& detail) {
    CueSheet cue = parse_cue_sheet(whole_text(sheet));
    close_host_file(static_cast<HostFile*>(sheet.context));
    if (cue.problem == CueProblem::not_a_cue_sheet) {
        return RootProblem::not_a_disc;
    }
    if (cue.problem == CueProblem::no_data_track) {
        return RootProblem::cue_no_data_track;
    }
    detail = cue.data.file_name;
    drive.data_file = cue.data.file_name;
    // The sheet names its data file relative to itself, in whatever case.
    std::optional<std::string> data_path =
        find_below(folder_of(sheet_path), {std::string_view(cue.data.file_name)});
    HostFile* data = data_path ? open_host_file(*data_path) : nullptr;
    if (data == nullptr) {
        return RootProblem::cue_data_missing;
    }
    if (open_volume_of(image_reader(data), cue.data.track, drive) != RootProblem::none) {
        close_host_file(data);
        return RootProblem::cue_data_no_volume;
    }
    return RootProblem::none;
}

}  // namespace

RootProblem open_image_drive(const std::string& root, bool is_device, ImageDrive& drive,
                             std::string& detail) {
    int error = 0;
    HostFile* file = open_host_file(root, &error);
    if (file == nullptr) {
        if (is_no_medium_error(error)) {
            return RootProblem::no_disc_in_drive;
        }
        detail = host_error_text(error);
        return RootProblem::open_failed;
    }
    ImageReader reader = image_reader(file);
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
    RootProblem problem = RootProblem::none;
    if (is_device) {
        // A CD device gives the data track's 2048-byte sectors.
        problem = open_volume_of(reader, DataTrack{{2048, 0}, 0}, drive);
    } else {
        switch (classify_root(reader)) {
            case RootContent::cue_sheet:
                return open_cue_data(root, reader, drive, detail);
            case RootContent::image: {
                std::optional<DataTrack> track = find_data_track(reader);
                problem = track ? open_volume_of(reader, *track, drive) : RootProblem::no_volume;
                break;
            }
            case RootContent::unknown:
                problem = RootProblem::not_a_disc;
                break;
        }
    }
    if (problem != RootProblem::none) {
        close_host_file(file);
    }
    return problem;
}

void close_image_drive(ImageDrive& drive) {
    if (drive.file != nullptr) {
        close_host_file(drive.file);
    }
    drive = ImageDrive{};
}
