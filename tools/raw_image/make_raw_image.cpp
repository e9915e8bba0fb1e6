// make_raw_image: writes the raw image of an ISO's 2048-byte sectors, as a
// drive's raw read or a BIN/CUE rip would hold it.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/plain_text.h"
#include "tools/raw_image/raw_sectors.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view usage =
    "usage: make_raw_image <in.iso> <out.bin> [--mode1|--form1] [--subchannel]\n"
    "                      [--cue out.cue] [--audio-track-seconds N] [--split-tracks]\n"
    "  --mode1                MODE1/2352 sectors (the default)\n"
    "  --form1                MODE2/2352 sectors in form 1\n"
    "  --subchannel           2448-byte sectors: 96 bytes of subchannel after each\n"
    "  --cue out.cue          also write a CUE sheet naming the image by its file name\n"
    "  --audio-track-seconds  an AUDIO track of N seconds (after a 2-second pause)\n"
    "  --split-tracks         one file per track: <out> (Track 1).bin, <out> (Track 2).bin\n";

// Sectors encoded at a time.
constexpr std::size_t chunk_sectors = 512;

// What one run writes: an empty cue means no sheet, and zero audio_seconds means no second track.
// An option that is not given leaves its default here, so plain runs make MODE1 sectors without
// subchannel.
struct Options {
    std::string iso;
    std::string bin;
    std::string cue;
    RawFormat format{DataMode::mode1, false};
    std::uint32_t audio_seconds = 0;
    bool split = false;
};

// Ends the program with status 1, where a wrong command line gives 2. It does not return, so
// callers go on without testing again what they just checked.
[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "make_raw_image: %s\n", message.c_str());
    std::exit(1);
}

[[noreturn]] void fail_usage() {
    // The view spans a whole string literal, so data() ends in the null that fputs needs.
    std::fputs(usage.data(), stderr);
    std::exit(2);
}

Options parse_options(int argc, char** argv) {
    Options options;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // An option that needs a value but stands last fails its own test and falls through to the
        // one for "--", which ends in the usage text.
        const bool has_value = i + 1 < argc;
        if (arg == "--mode1") {
            options.format.mode = DataMode::mode1;
        } else if (arg == "--form1") {
            options.format.mode = DataMode::mode2_form1;
        } else if (arg == "--subchannel") {
            options.format.subchannel = true;
        } else if (arg == "--split-tracks") {
            options.split = true;
        } else if (arg == "--cue" && has_value) {
            options.cue = argv[++i];
        } else if (arg == "--audio-track-seconds" && has_value) {
            char* end = nullptr;
            const unsigned long seconds = std::strtoul(argv[++i], &end, 10);
            // Trailing characters, as in "10s", leave end before the null and are refused. The
            // bound is 80 minutes, 4800 seconds, which also turns away the huge values strtoul
            // gives for "-1" or for a number out of range.
            if (*end != '\0' || seconds > 60 * 80) {
                fail_usage();
            }
            options.audio_seconds = static_cast<std::uint32_t>(seconds);
        } else if (starts_with(arg, "--")) {
            fail_usage();
        } else {
            positional.emplace_back(arg);
        }
    }
    if (positional.size() != 2) {
        fail_usage();
    }
    options.iso = positional[0];
    options.bin = positional[1];
    return options;
}

// "dir/Game.bin" as the file of track n: "dir/Game (Track n).bin".
fs::path track_path(const fs::path& bin, int track) {
    fs::path path = bin;
    // Only the last dot starts the extension, so "Game.v1.bin" becomes "Game.v1 (Track 1).bin" in
    // the same folder.
    path.replace_filename(bin.stem().string() + " (Track " + std::to_string(track) + ")" +
                          bin.extension().string());
    return path;
}

std::FILE* create(const fs::path& path) {
    std::FILE* file = std::fopen(path.string().c_str(), "wb");
    if (file == nullptr) {
        fail("cannot create " + path.string() + ": " + std::strerror(errno));
    }
    return file;
}

// The size is passed apart from the vector because the last chunk of a track may fill only the
// front of the buffer.
void write_all(std::FILE* file, const fs::path& path, const std::vector<unsigned char>& bytes,
               std::size_t size) {
    if (std::fwrite(bytes.data(), 1, size, file) != size) {
        fail("cannot write " + path.string() + ": " + std::strerror(errno));
    }
}

void close(std::FILE* file, const fs::path& path) {
    // Bytes still buffered are written at the close, so a full disk may show itself only here,
    // after every fwrite has succeeded.
    if (std::fclose(file) != 0) {
        fail("cannot write " + path.string() + ": " + std::strerror(errno));
    }
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parse_options(argc, argv);
    std::error_code error;
    const std::uintmax_t iso_size = fs::file_size(options.iso, error);
    if (error) {
        fail("cannot read " + options.iso + ": " + error.message());
    }
    // Stopping at half the 32-bit range leaves room to add the pause, the audio and the address
    // offset to a sector number without overflow.
    if (iso_size % user_data_bytes != 0 || iso_size / user_data_bytes > 0xffffffffu / 2) {
        fail(options.iso + " is not a whole number of 2048-byte sectors");
    }
    const auto data_sectors = static_cast<std::uint32_t>(iso_size / user_data_bytes);
    // The pause is part of the audio track and is written only with it: 10 seconds give 150 + 10 *
    // 75 = 900 sectors.
    const std::uint32_t audio_sectors =
        options.audio_seconds == 0
            ? 0
            : audio_pause_sectors + options.audio_seconds * sectors_per_second;

    const fs::path data_path = options.split ? track_path(options.bin, 1) : fs::path(options.bin);
    // Without a split both paths are the same, and the audio goes on in the file that is already
    // open.
    const fs::path audio_path = options.split ? track_path(options.bin, 2) : data_path;
    std::FILE* iso = std::fopen(options.iso.c_str(), "rb");
    if (iso == nullptr) {
        fail("cannot open " + options.iso + ": " + std::strerror(errno));
    }
    std::FILE* out = create(data_path);
    const std::size_t stride = sector_stride(options.format);
    std::vector<unsigned char> user(chunk_sectors * user_data_bytes);
    std::vector<unsigned char> raw(chunk_sectors * stride);
    // The body moves first on by the sectors it wrote: 1200 sectors go as 512, 512 and 176.
    for (std::uint32_t first = 0; first < data_sectors;) {
        const std::size_t count = std::min<std::size_t>(chunk_sectors, data_sectors - first);
        if (std::fread(user.data(), user_data_bytes, count, iso) != count) {
            fail("cannot read " + options.iso);
        }
        encode_data_sectors(options.format, first, count, user.data(), raw.data());
        write_all(out, data_path, raw, count * stride);
        first += static_cast<std::uint32_t>(count);
    }
    std::fclose(iso);
    // With no audio there is no second file, and the data file stays open until the close below.
    if (audio_sectors != 0 && options.split) {
        close(out, data_path);
        out = create(audio_path);
    }
    for (std::uint32_t first = 0; first < audio_sectors;) {
        const std::size_t count = std::min<std::size_t>(chunk_sectors, audio_sectors - first);
        encode_audio_sectors(options.format, data_sectors, first, count, raw.data());
        write_all(out, audio_path, raw, count * stride);
        first += static_cast<std::uint32_t>(count);
    }
    close(out, audio_sectors != 0 ? audio_path : data_path);

    if (!options.cue.empty()) {
        // The sheet names the files without their folder, so it belongs beside them. An empty
        // audio name tells cue_sheet_text that both tracks share one file.
        const std::string sheet = cue_sheet_text(
            options.format, data_sectors, audio_sectors, data_path.filename().string(),
            options.split ? audio_path.filename().string() : std::string());
        std::FILE* cue = create(options.cue);
        const std::vector<unsigned char> bytes(sheet.begin(), sheet.end());
        write_all(cue, options.cue, bytes, bytes.size());
        close(cue, options.cue);
    }
    return 0;
}
