// The rows of the formats that image.h parses, and the opening of a root
// through the table: its format, then its data file, which opens through the
// same table.
#include "image/formats.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "image/basics.h"

namespace {

constexpr DataFileProblems sheet_problems{
    ImageProblem::sheet_data_missing, ImageProblem::sheet_data_not_a_file,
    ImageProblem::sheet_data_unreadable, ImageProblem::sheet_data_no_volume,
    ImageProblem::sheet_data_not_followed};
constexpr DataFileProblems descriptor_problems{
    ImageProblem::descriptor_data_missing, ImageProblem::descriptor_data_not_a_file,
    ImageProblem::descriptor_data_unreadable, ImageProblem::descriptor_data_no_volume,
    // A descriptor's data file is named after the descriptor itself.
    ImageProblem::descriptor_data_missing};

std::string_view stem_of(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot);
}

FormatOpening naming(std::string data_file, const DataFileProblems& problems) {
    FormatOpening opening;
    opening.data_file = std::move(data_file);
    opening.data_problems = &problems;
    return opening;
}

FormatOpening in_the_file(std::optional<DataTrack> track) {
    if (!track) {
        return no_disc(ImageProblem::no_volume);
    }
    FormatOpening opening;
    opening.track = track;
    return opening;
}

// The stack on a data track of `reader`, which it then owns.
OpenedImage on_track(ReaderPointer reader, const DataTrack& track, ImageProblem no_volume) {
    ImageFault fault;
    std::optional<Volume> volume = open_volume(reader->view(), track, &fault);
    if (!volume) {
        // Where no sector lies, the track holds no volume rather than a damaged one.
        const bool no_sectors =
            fault.kind == ImageFaultKind::none || fault.kind == ImageFaultKind::not_a_sector;
        if (fault.kind == ImageFaultKind::out_of_memory) {
            return {ImageProblem::out_of_memory, {}, {}};
        }
        return {no_sectors ? no_volume : ImageProblem::read_failed, {}, {}, fault};
    }
    return {ImageProblem::none, {}, {std::move(reader), *volume, {}}};
}

// A file as the formats know and open it, taking note of the first read of
// it that failed (the data ending is no failure here): a root or data file
// that cannot be read is told as such, never as a file of another kind or one
// without a volume, whatever reader above it met the failure.
class FaultNotingReader final : public OwnedReader {
  public:
    FaultNotingReader(ReaderPointer file, std::shared_ptr<ImageFault> first)
        : file_(std::move(file)), first_(std::move(first)) {}
    ImageRead read_at(std::uint64_t offset, unsigned char* buffer, std::size_t size) override {
        const ImageRead read = file_->read_at(offset, buffer, size);
        if (read.failed && read.fault.kind != ImageFaultKind::none &&
            first_->kind == ImageFaultKind::none) {
            *first_ = read.fault;
        }
        return read;
    }
    std::uint64_t size() const override { return file_->size(); }

  private:
    ReaderPointer file_;
    std::shared_ptr<ImageFault> first_;
};

// The outcome, unless a read failed on the way to a problem.
OpenedImage unless_unreadable(OpenedImage opened, const ImageFault& first) {
    if (opened.problem != ImageProblem::none && opened.problem != ImageProblem::read_failed &&
        first.kind != ImageFaultKind::none) {
        opened.problem = ImageProblem::read_failed;
        opened.fault = first;
    }
    return opened;
}

// A file that encodes another (an ECM image) stands in for it, and is known
// as that file would be; a few deep at most, so that nothing loops.
constexpr int most_stand_ins = 4;

// A data file that is itself a container opens as one; any other holds the
// track where the root says, or where its content shows one.
OpenedImage open_data_track(ReaderPointer data, std::string_view name, const FormatOpening& root,
                            ImageHost& host, const ReaderOptions& options) {
    const ImageProblem no_volume = root.data_problems->no_volume;
    std::string inner_name(name);
    for (int stand_ins = 0;; ++stand_ins) {
        const auto format =
            std::find_if(image_formats.begin(), image_formats.end(), [&](const ImageFormat& known) {
                return known.opens_as_data_file && known.detect(data->view());
            });
        if (format == image_formats.end()) {
            break;
        }
        FormatOpening inner = format->open({data, inner_name, options, host});
        if (inner.problem == ImageProblem::chd_parent_missing) {
            return {inner.problem, inner.detail, {}};  // the step that helps is the same
        }
        if (inner.problem != ImageProblem::none || !inner.reader || stand_ins == most_stand_ins) {
            return {no_volume, {}, {}};
        }
        if (!inner.track) {
            data = std::move(inner.reader);
            inner_name = std::string(stem_of(inner_name));
            continue;
        }
        return on_track(std::move(inner.reader), *inner.track, no_volume);
    }
    const std::optional<DataTrack> track =
        root.track ? root.track : locate_data_track(data->view(), root.place);
    if (!track) {
        return {no_volume, {}, {}};
    }
    return on_track(std::move(data), *track, no_volume);
}

OpenedImage open_named_data_file(const FormatOpening& root, ImageHost& host,
                                 const ReaderOptions& options) {
    DataFileOpened data = host.open_data_file(root.data_file);
    const DataFileProblems& problems = *root.data_problems;
    OpenedImage opened{ImageProblem::none, data.shown, {}};
    switch (data.refusal) {
        case DataFileRefusal::none:
            break;
        case DataFileRefusal::missing:
            opened.problem = problems.missing;
            return opened;
        case DataFileRefusal::not_a_file:
            opened.problem = problems.not_a_file;
            return opened;
        case DataFileRefusal::unreadable:
            opened.problem = problems.unreadable;
            return opened;
        case DataFileRefusal::not_followed:
            opened.problem = problems.not_followed;
            return opened;
    }
    auto first = std::make_shared<ImageFault>();
    OpenedImage track = unless_unreadable(
        open_data_track(std::make_unique<FaultNotingReader>(std::move(data.reader), first),
                        data.file_name, root, host, options),
        *first);
    if (track.problem != ImageProblem::none) {
        opened.problem = track.problem;
        opened.fault = track.fault;
        if (!track.detail.empty()) {
            opened.detail = track.detail;
        }
        return opened;
    }
    opened.stack = std::move(track.stack);
    opened.stack.data_file = data.file_name;
    return opened;
}

}  // namespace

FormatOpening no_disc(ImageProblem problem) {
    FormatOpening opening;
    opening.problem = problem;
    return opening;
}

bool is_raw_image(const ImageReader& file) {
    return find_data_track(file).has_value();
}

FormatOpening open_cue_sheet(FormatInput input) {
    const CueSheet cue = parse_cue_sheet(whole_sheet(input.file->view()).value_or(std::string()));
    switch (cue.problem) {
        case CueProblem::none: {
            FormatOpening opening = naming(cue.data.file_name, sheet_problems);
            opening.track = cue.data.track;
            return opening;
        }
        case CueProblem::no_data_track:
            return no_disc(ImageProblem::sheet_no_data_track);
        case CueProblem::not_a_cue_sheet:
            break;
    }
    return no_disc(ImageProblem::not_a_disc);
}

// A CloneCD image is the .img of the descriptor's own name.
FormatOpening open_clonecd_descriptor(FormatInput input) {
    FormatOpening opening = naming(std::string(stem_of(input.name)) + ".img", descriptor_problems);
    opening.place =
        parse_clonecd_descriptor(whole_sheet(input.file->view()).value_or(std::string()))
            .value_or(TrackPlace{0, 0});
    return opening;
}

// An Alcohol image is the file its footer names, most often the .mdf of the
// descriptor's own name; a descriptor whose blocks cannot be followed leaves
// the data file's content to show its track.
FormatOpening open_alcohol_descriptor(FormatInput input) {
    FormatOpening opening =
        naming(alcohol_data_file(input.file->view(), stem_of(input.name)), descriptor_problems);
    opening.place = parse_alcohol_descriptor(input.file->view()).value_or(TrackPlace{0, 0});
    return opening;
}

FormatOpening open_nero_image(FormatInput input) {
    return in_the_file(find_nero_data_track(input.file->view()));
}

FormatOpening open_raw_image(FormatInput input) {
    return in_the_file(find_data_track(input.file->view()));
}

namespace {

OpenedImage open_noted(ReaderPointer root, std::string_view name, ImageHost& host,
                       const ReaderOptions& options) {
    std::string root_name(name);
    for (int stand_ins = 0; stand_ins <= most_stand_ins; ++stand_ins) {
        const auto format =
            std::find_if(image_formats.begin(), image_formats.end(),
                         [&](const ImageFormat& known) { return known.detect(root->view()); });
        if (format == image_formats.end()) {
            break;
        }
        FormatOpening opening = format->open({root, root_name, options, host});
        if (opening.problem != ImageProblem::none) {
            return {opening.problem, opening.detail, {}};
        }
        if (opening.reader && !opening.track) {
            // Known again as the file it encodes, named without its own suffix.
            root = std::move(opening.reader);
            root_name = std::string(stem_of(root_name));
            continue;
        }
        if (opening.reader) {
            return on_track(std::move(opening.reader), *opening.track, ImageProblem::no_volume);
        }
        if (opening.data_file.empty()) {
            return on_track(std::move(root), *opening.track, ImageProblem::no_volume);
        }
        // The root is read: its data file takes its place.
        root.reset();
        return open_named_data_file(opening, host, options);
    }
    return {ImageProblem::not_a_disc, {}, {}};
}

}  // namespace

OpenedImage open_image(ReaderPointer root, std::string_view name, ImageHost& host,
                       const ReaderOptions& options) {
    std::shared_ptr<ImageFault> first;
    OpenedImage opened{ImageProblem::none, {}, {}};
    // Every format's reader, sheet and descriptor allocates as it opens.
    try {
        first = std::make_shared<ImageFault>();
        opened = open_noted(std::make_unique<FaultNotingReader>(std::move(root), first), name, host,
                            options);
    } catch (const std::bad_alloc&) {
        return {ImageProblem::out_of_memory, {}, {}};
    }
    if (opened.problem == ImageProblem::out_of_memory) {
        return opened;
    }
    // The data file's own failures are told with its name.
    if (!opened.detail.empty()) {
        return opened;
    }
    return unless_unreadable(std::move(opened), *first);
}

OpenedImage open_sectors(ReaderPointer device) {
    return on_track(std::move(device), DataTrack{{user_bytes, 0}, 0}, ImageProblem::no_volume);
}
