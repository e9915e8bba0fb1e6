// libFuzzer driver of the image reader: the input is a root file, a CUE
// sheet's text, a CloneCD, Alcohol or Nero descriptor, an image and a CHD all
// at once, opened through the table of formats as a drive opens it (with the
// input as its own data file), and through each format's parsers; every file
// of the game's names that the reader finds in it is read through. The CMake
// target fuzz_image; tools/fuzz_image.sh builds it with clang's libFuzzer and
// runs it.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "image/basics.h"
#include "image/chd.h"
#include "image/edc.h"
#include "image/formats.h"
#include "image/image.h"
#include "image/sector_repair.h"

namespace {

struct Input {
    const unsigned char* data;
    std::size_t size;
};

ImageRead read_input(void* context, std::uint64_t offset, unsigned char* buffer, std::size_t size) {
    const auto& input = *static_cast<const Input*>(context);
    if (offset >= input.size) {
        return {0, false};
    }
    const std::size_t count = std::min<std::uint64_t>(size, input.size - offset);
    std::memcpy(buffer, input.data + offset, count);
    return {count, false};
}

void check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

// A CHD may claim a data track far larger than itself; reads go this far.
constexpr std::uint64_t read_limit = 1u << 20;

// Reads the file whole and in steps; both must give the same bytes, never
// more than the file holds. No file holds more bytes than the image.
void read_through(const Volume& volume, const Extent& extent) {
    const std::size_t size = std::min<std::uint64_t>({extent.size, volume.file.size, read_limit});
    std::vector<unsigned char> whole(size);
    const ImageRead all = read_extent(volume, extent, 0, whole.data(), whole.size());
    check(all.bytes <= size);
    check(all.failed || all.bytes == size);

    std::vector<unsigned char> step(3001);
    std::size_t done = 0;
    while (done < all.bytes && done < read_limit) {
        const ImageRead read = read_extent(volume, extent, done, step.data(), step.size());
        check(read.bytes <= step.size());
        check(read.bytes <= all.bytes - done || all.failed);
        const std::size_t same = std::min<std::size_t>(read.bytes, all.bytes - done);
        check(std::memcmp(step.data(), whole.data() + done, same) == 0);
        if (read.failed || read.bytes == 0) {
            break;
        }
        done += read.bytes;
    }
    const ImageRead tail = read_extent(volume, extent, extent.size, step.data(), step.size());
    check(tail.bytes == 0 && !tail.failed);
}

const std::vector<std::vector<std::string_view>> game_names = {
    {"VX05_PCM", "0521.MUS"},
    {"VX05_PCM", "0522.MUS"},
    {"END_PCM", "0000.MUS"},
    {"END_PCM", "0001.MUS"},
    {"0F80.MUS"},
    {"README"},
    {"A", "B", "C", "D", "E"},
};

void read_files(const Volume& volume) {
    check(volume.sector_count * volume.track.layout.stride + volume.track.start <=
          volume.file.size);
    for (const auto& names : game_names) {
        if (const auto extent = find_file(volume, names)) {
            read_through(volume, *extent);
        }
    }
}

void read_volume(const ImageReader& file, const DataTrack& track) {
    if (const std::optional<Volume> volume = open_volume(file, track)) {
        read_files(*volume);
    }
}

class InputReader final : public OwnedReader {
  public:
    explicit InputReader(const Input& input) : input_(input) {}
    ImageRead read_at(std::uint64_t offset, unsigned char* buffer, std::size_t size) override {
        return read_input(&input_, offset, buffer, size);
    }
    std::uint64_t size() const override { return input_.size; }

  private:
    Input input_;
};

// Every data file that the input names is the input again, and so is the
// one CHD beside it, which a child's parent may be.
class SameInput final : public ImageHost {
  public:
    explicit SameInput(const Input& input) : input_(input) {}
    DataFileOpened open_data_file(std::string_view written) override {
        check(!written.empty());
        return {DataFileRefusal::none, std::make_unique<InputReader>(input_), std::string(written),
                "data"};
    }
    std::vector<std::string> chd_names() override { return {"parent.chd"}; }
    ReaderPointer open_chd_named(const std::string& name) override {
        check(name == "parent.chd");
        return std::make_unique<InputReader>(input_);
    }

  private:
    const Input& input_;
};

// The input as a drive opens it, through the table of formats: a format that
// knows it, and the stack it opens; then each format that detects it, as its
// row opens it.
void open_through_the_table(const Input& input) {
    SameInput host(input);
    ReaderOptions options;
    options.workers = 1;
    OpenedImage opened =
        open_image(std::make_unique<InputReader>(input), "fuzz.img", host, options);
    check((opened.problem == ImageProblem::none) == static_cast<bool>(opened.stack.reader));
    if (opened.problem == ImageProblem::none) {
        read_files(opened.stack.volume);
    }
    for (const ImageFormat& format : image_formats) {
        ReaderPointer file = std::make_unique<InputReader>(input);
        if (!format.detect(file->view())) {
            continue;
        }
        FormatOpening opening = format.open({file, "fuzz.img", options, host});
        check(opening.problem != ImageProblem::none || opening.track || opening.reader ||
              !opening.data_file.empty());
        if (opening.reader && opening.track) {
            read_volume(opening.reader->view(), *opening.track);
        } else if (opening.reader) {
            // A file that another encodes stands in its place: its bytes
            // read to the end, and as the raw image it may be.
            const ImageReader decoded = opening.reader->view();
            std::vector<unsigned char> buffer(64 * 1024);
            for (std::uint64_t at = 0; at < decoded.size && at < (std::uint64_t{1} << 24);
                 at += buffer.size()) {
                const ImageRead read =
                    decoded.read_at(decoded.context, at, buffer.data(), buffer.size());
                check(read.bytes <= buffer.size());
                if (read.failed) {
                    break;
                }
            }
            if (const auto track = find_data_track(decoded)) {
                read_volume(decoded, *track);
            }
        }
    }
}

// The input as a CHD: its first sectors, a read at its end, and its volume.
void read_chd(const ImageReader& file) {
    ReaderOptions options;
    options.workers = 1;
    const ChdOpened opened = open_chd(file, options);
    if (opened.problem != ChdProblem::none) {
        check(!opened.disc);
        return;
    }
    const ImageReader sectors = chd_data_track(*opened.disc);
    check(sectors.size % 2048 == 0 && sectors.size > 0);
    std::vector<unsigned char> bytes(64 * 1024);
    const ImageRead first = sectors.read_at(sectors.context, 0, bytes.data(), bytes.size());
    check(first.bytes <= bytes.size());
    check(first.failed || first.bytes == std::min<std::uint64_t>(bytes.size(), sectors.size));
    const ImageRead last = sectors.read_at(sectors.context, sectors.size - 1, bytes.data(), 2);
    check(last.bytes <= 1 && (last.failed || last.bytes == 1));
    check(!first.failed || first.fault.kind != ImageFaultKind::none);
    check(!last.failed || last.fault.kind != ImageFaultKind::none);
    read_volume(sectors, {{2048, 0}, 0});
}

}  // namespace

// The sector checker on any 2352 bytes: it never passes a sector off as read
// whose EDC does not hold, and leaves one it cannot mend as it was.
void check_the_sector_checker(const unsigned char* data, std::size_t size) {
    if (size < raw_sector_size) {
        return;
    }
    for (const TrackMode mode : {TrackMode::mode1, TrackMode::mode2}) {
        std::array<unsigned char, raw_sector_size> sector;
        std::memcpy(sector.data(), data, sector.size());
        const SectorState state = check_sector(sector.data(), mode, 4321);
        const bool changed = std::memcmp(sector.data(), data, sector.size()) != 0;
        check(changed == (state == SectorState::mended));
        if (state == SectorState::mended && mode == TrackMode::mode1) {
            check(cd_edc(sector.data(), 2064) == little_endian(sector.data() + 2064, 4));
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    Input input{data, size};
    const ImageReader file{&input, read_input, size};
    open_through_the_table(input);
    check_the_sector_checker(data, size);

    std::vector<DataTrack> tracks = {
        {{2048, 0}, 0}, {{2352, 16}, 0}, {{2352, 24}, 0}, {{2448, 16}, 0}, {{2448, 24}, 0},
    };
    if (const auto found = find_data_track(file)) {
        tracks.push_back(*found);
    }
    if (const auto found = find_nero_data_track(file)) {
        check(found->start <= size);
        tracks.push_back(*found);
    }
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The descriptor and its data file are the same input here.
    for (const auto& place : {parse_clonecd_descriptor(text), parse_alcohol_descriptor(file)}) {
        if (place) {
            if (const auto found = locate_data_track(file, *place)) {
                check(found->start <= size);
                tracks.push_back(*found);
            }
        }
    }
    const CueSheet sheet =
        parse_cue_sheet(std::string_view(reinterpret_cast<const char*>(data), size));
    if (sheet.problem == CueProblem::none) {
        check(!sheet.data.file_name.empty());
        tracks.push_back(sheet.data.track);
    }
    for (const DataTrack& track : tracks) {
        read_volume(file, track);
    }
    read_chd(file);
    return 0;
}
