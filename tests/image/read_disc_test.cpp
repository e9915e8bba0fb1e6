// Reading the fixture tree's files out of every kind of image: ISO images as
// xorriso writes them, CUE sheets with their BIN files, and raw images whose
// layout only their content shows. Expected bytes are the fixture files'.
#include <gtest/gtest.h>

#include <string>

#include "image/formats.h"
#include "platform/plain_text.h"
#include "tests/image/image_fixture.h"

namespace {

using namespace image_test;

// The files of one image as the host finds them, and the one a drive letter
// names.
struct Disc {
    // Keyed by the name exactly as a sheet writes it. Readers refer to the MemoryFile inside the
    // map, so the Disc must outlive any stack opened from it.
    std::map<std::string, MemoryFile> files;
    std::string root;
};

// The root's folder as the host gives it to the table of formats.
class DiscFolder final : public ImageHost {
  public:
    explicit DiscFolder(Disc& disc) : disc_(disc) {}
    // Looks the name up as written, case included, and hands out a reader on the bytes in the map
    // without copying them. An unknown name gives the refusal "missing" and a null reader.
    DataFileOpened open_data_file(std::string_view written) override {
        const auto data = disc_.files.find(std::string(written));
        if (data == disc_.files.end()) {
            return {DataFileRefusal::missing, nullptr, std::string(written), {}};
        }
        return {DataFileRefusal::none, owned_reader_of(data->second), data->first, data->first};
    }

  private:
    Disc& disc_;
};

// The disc as a drive opens its root, through the table of formats.
ImageStack open_disc(Disc& disc) {
    // The folder lives just for the call to open_image, while the stack returned goes on reading
    // from disc. Callers therefore keep disc in a variable declared before the stack. A root that
    // is not among the files makes at() throw.
    DiscFolder folder(disc);
    return open_image(owned_reader_of(disc.files.at(disc.root)), disc.root, folder, {}).stack;
}

// The second member says whether 96 bytes of subchannel follow each sector, which makes the stride
// 2448 instead of 2352.
const RawFormat mode1{DataMode::mode1, false};
const RawFormat form1{DataMode::mode2_form1, false};
const RawFormat mode1_subchannel{DataMode::mode1, true};
const RawFormat form1_subchannel{DataMode::mode2_form1, true};

const Bytes& plain_iso() {
    return fixture_iso("--norock");
}

// A sheet counts 75 frames to the second and so 4500 to the minute. Frame 4651 gives 4651 / 4500 =
// 1 minute, 4651 / 75 = 62, which is 2 seconds past it, and 1 frame left: "01:02:01".
std::string cue_time(std::size_t frames) {
    char text[16];
    std::snprintf(text, sizeof text, "%02zu:%02zu:%02zu", frames / 4500, frames / 75 % 60,
                  frames % 75);
    return text;
}

// Encoding starts at sector 0 of the track, which is the start of its pause, so `sectors` includes
// the 150 silent ones: 150 + 75 gives one second of sound. data_sectors is the length of the data
// track before it.
Bytes audio_track(RawFormat format, std::uint32_t data_sectors, std::uint32_t sectors) {
    Bytes audio(sectors * sector_stride(format));
    encode_audio_sectors(format, data_sectors, 0, sectors, audio.data());
    return audio;
}

Disc iso_disc(const std::string& options) {
    return {{{"disc.iso", {fixture_iso(options)}}}, "disc.iso"};
}

Disc raw_disc(RawFormat format) {
    return {{{"disc.bin", {raw_track(plain_iso(), format)}}}, "disc.bin"};
}

// The sheet is the root, always under the name disc.cue. bin_name must match the sheet's FILE line
// to the letter, since DiscFolder compares names exactly.
Disc cue_disc(const std::string& sheet, std::string bin_name, Bytes bin) {
    Disc disc{{}, "disc.cue"};
    disc.files["disc.cue"] = {bytes_of(sheet)};
    disc.files[std::move(bin_name)] = {std::move(bin)};
    return disc;
}

// A data track in MODE1/2352 then an audio track with its pause, in one file.
Disc data_then_audio_disc() {
    Bytes bin = raw_track(plain_iso(), mode1);
    // Counted on the ISO, whose sectors are 2048 bytes; the raw track has as many sectors, but
    // each is longer.
    const auto data_sectors = static_cast<std::uint32_t>(plain_iso().size() / 2048);
    const Bytes audio = audio_track(mode1, data_sectors, 150 + 75);
    bin.insert(bin.end(), audio.begin(), audio.end());
    // Both tracks share one file, so the audio's times count from the start of that file: INDEX 00
    // falls on the first sector after the data, and INDEX 01 150 sectors later, after the pause.
    return cue_disc(
        "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
        "  TRACK 02 AUDIO\n    INDEX 00 " +
            cue_time(data_sectors) + "\n    INDEX 01 " + cue_time(data_sectors + 150) + "\n",
        "disc.bin", std::move(bin));
}

// One file per track, with the names rippers give them.
Disc split_tracks_disc() {
    const auto data_sectors = static_cast<std::uint32_t>(plain_iso().size() / 2048);
    // This sheet also brings a REM line, line ends of CR LF and names with spaces and brackets.
    // Each track has its own file, so the audio's times start again at 00:00:00.
    Disc disc = cue_disc(
        "REM written by hand\r\nFILE \"Game (Track 1).bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\n"
        "    INDEX 01 00:00:00\r\nFILE \"Game (Track 2).bin\" BINARY\r\n  TRACK 02 AUDIO\r\n"
        "    INDEX 00 00:00:00\r\n    INDEX 01 00:02:00\r\n",
        "Game (Track 1).bin", raw_track(plain_iso(), form1));
    disc.files["Game (Track 2).bin"] = {audio_track(form1, data_sectors, 150 + 75)};
    return disc;
}

// The data track after a pause of its own inside the file.
Disc data_after_pause_disc() {
    // Two seconds of zero bytes, 150 * 2352 = 352800, stand before the data. INDEX 01 at 00:02:00
    // names the same place, and the variant expects it as the track's start. The sheet's FILE name
    // has no quotes here, unlike in the other sheets.
    Bytes bin(150 * 2352);
    const Bytes data = raw_track(plain_iso(), mode1);
    bin.insert(bin.end(), data.begin(), data.end());
    return cue_disc(
        "FILE disc.bin BINARY\n  TRACK 01 MODE1/2352\n    INDEX 00 00:00:00\n"
        "    INDEX 01 00:02:00\n",
        "disc.bin", std::move(bin));
}

// One row of the parameterised tests. `make` is a function pointer, so a disc is built when its
// test runs and not while the table is initialised. `layout` and `start` are what opening must
// find: the stride, the offset of user data in a sector, and the byte where the data track begins.
struct Variant {
    const char* name;
    Disc (*make)();
    SectorLayout layout;
    std::uint64_t start;
};
// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
const Variant variants[] = {
    {"iso_plain", [] { return iso_disc("--norock"); }, {2048, 0}, 0},
    {"iso_joliet", [] { return iso_disc("--norock -J"); }, {2048, 0}, 0},
    {"iso_rock_ridge", [] { return iso_disc("-R"); }, {2048, 0}, 0},
    {"iso_joliet_rock_ridge", [] { return iso_disc("-J -R"); }, {2048, 0}, 0},
    {"iso_names_without_version", [] { return iso_disc("--norock -N -d"); }, {2048, 0}, 0},
    {"cue_mode1_2048",
     [] {
         return cue_disc("FILE \"disc.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n",
                         "disc.iso", fixture_iso("-J -R"));
     },
     {2048, 0},
     0},
    {"cue_mode1_2352",
     [] {
         return cue_disc("FILE \"disc.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n",
                         "disc.bin", raw_track(plain_iso(), mode1));
     },
     {2352, 16},
     0},
    {"cue_mode2_2352_form1",
     [] {
         return cue_disc("FILE \"disc.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n",
                         "disc.bin", raw_track(plain_iso(), form1));
     },
     {2352, 24},
     0},
    {"cue_mode1_2448",
     [] {
         return cue_disc("FILE \"disc.img\" BINARY\n  TRACK 01 MODE1/2448\n    INDEX 01 00:00:00\n",
                         "disc.img", raw_track(plain_iso(), mode1_subchannel));
     },
     {2448, 16},
     0},
    {"cue_mode2_2448",
     [] {
         return cue_disc("FILE \"disc.img\" BINARY\n  TRACK 01 MODE2/2448\n    INDEX 01 00:00:00\n",
                         "disc.img", raw_track(plain_iso(), form1_subchannel));
     },
     {2448, 24},
     0},
    {"cue_data_then_audio_one_file", data_then_audio_disc, {2352, 16}, 0},
    {"cue_one_file_per_track", split_tracks_disc, {2352, 24}, 0},
    {"cue_data_after_pause", data_after_pause_disc, {2352, 16}, 150 * 2352},
    {"raw_mode1_2352", [] { return raw_disc(mode1); }, {2352, 16}, 0},
    {"raw_form1_2352", [] { return raw_disc(form1); }, {2352, 24}, 0},
    {"raw_mode1_2448", [] { return raw_disc(mode1_subchannel); }, {2448, 16}, 0},
    {"raw_form1_2448", [] { return raw_disc(form1_subchannel); }, {2448, 24}, 0},
};

// googletest finds this by argument lookup and prints a row by its name; without it, a failure
// would show the raw bytes of the struct.
void PrintTo(const Variant& v, std::ostream* out) {
    *out << v.name;
}

class ReadDisc : public testing::TestWithParam<Variant> {};

TEST_P(ReadDisc, EveryFileReadsAsWritten) {
    Disc disc = GetParam().make();
    const ImageStack stack = open_disc(disc);
    ASSERT_TRUE(stack.reader);
    const Volume* const volume = &stack.volume;
    EXPECT_EQ(volume->track.layout.stride, GetParam().layout.stride);
    EXPECT_EQ(volume->track.layout.data_offset, GetParam().layout.data_offset);
    EXPECT_EQ(volume->track.start, GetParam().start);

    for (const FixtureFile& file : fixture_files()) {
        SCOPED_TRACE(file.path);
        const std::optional<Extent> extent = find_file(*volume, path_names(file.path));
        ASSERT_TRUE(extent);
        // The pieces below are worked out from this size, so a wrong one ends the test here.
        ASSERT_EQ(extent->size, file.content.size());
        const std::size_t size = file.content.size();
        struct Piece {
            std::size_t offset;
            std::size_t size;
        };
        // The start, inside one sector, across a sector boundary, across a
        // read run, the whole file in one call, the tail, and past the end.
        const Piece pieces[] = {{0, 1},           {100, 50},
                                {2000, 100},      {1, 131072 + 5},
                                {0, size},        {0, size + 1000},
                                {size / 2, size}, {size - std::min<std::size_t>(size, 10), 100},
                                {size, 10},       {size + 4096, 10}};
        // At offset 2000, 100 bytes take 48 from the first sector and 52 from the second. At
        // offset 1, 131077 bytes touch 65 sectors, one more than a run of 64. Files shorter than a
        // piece cut it to what they hold.
        for (const Piece& piece : pieces) {
            SCOPED_TRACE(testing::Message() << "offset " << piece.offset << " size " << piece.size);
            // The spare byte keeps buffer[expected] within the buffer even when the whole piece is
            // read. Filled with 0xee, it shows a write beyond the count returned.
            Bytes buffer(piece.size + 1, 0xee);
            const ImageRead read =
                read_extent(*volume, *extent, piece.offset, buffer.data(), piece.size);
            // The offset is compared first because size - piece.offset would wrap round to a huge
            // number for the piece at size + 4096. A read at or past the end counts as success
            // with 0 bytes.
            const std::size_t expected =
                piece.offset >= size ? 0 : std::min(piece.size, size - piece.offset);
            ASSERT_FALSE(read.failed);
            ASSERT_EQ(read.bytes, expected);
            EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + expected,
                                   file.content.begin() + std::min(piece.offset, size)));
            EXPECT_EQ(buffer[expected], 0xee) << "wrote past the bytes it returned";
        }
        // 777 does not divide 2048, so the steps begin at shifting places within the sectors; the
        // third, bytes 1554 to 2330, already crosses a boundary.
        const WholeRead stepped = read_whole(*volume, *extent, 777);
        EXPECT_FALSE(stepped.failed);
        EXPECT_EQ(stepped.bytes, file.content);
    }
}

TEST_P(ReadDisc, NamesMatchWithoutCaseAndMissingOnesAreNotFound) {
    Disc disc = GetParam().make();
    const ImageStack stack = open_disc(disc);
    ASSERT_TRUE(stack.reader);
    const Volume* const volume = &stack.volume;
    // The names are recorded in capitals, so lower case must find the same file, which its size
    // confirms.
    const auto found = find_file(*volume, {"vx05_pcm", "0521.mus"});
    ASSERT_TRUE(found);
    EXPECT_EQ(found->size, fixture_file("VX05_PCM/0521.MUS").content.size());
    EXPECT_TRUE(find_file(*volume, {"END_PCM", "0F02.MUS"}));

    // The later rows also leave off an extension, end in an empty name and give no names at all;
    // each must come back as not found.
    const std::vector<std::vector<std::string_view>> missing = {
        {"VX05_PCM", "0599.MUS"},  // no such file
        {"VX05_PCM"},              // a directory where a file is wanted
        {"0F80.MUS", "0521.MUS"},  // a file where a directory is wanted
        {"VX05_PCM", "0521.MU"},   // a prefix of a name
        {"VX05_PCM", "0521"},
        {"README."},
        {"VX05_PCM", ""},
        {},
    };
    for (const auto& names : missing) {
        EXPECT_FALSE(find_file(*volume, names)) << testing::PrintToString(names);
    }
}

// The instantiated suite is called Layouts/ReadDisc, which keeps it apart from the plain tests
// named ReadDisc below.
INSTANTIATE_TEST_SUITE_P(Layouts, ReadDisc, testing::ValuesIn(variants), row_name<Variant>);

TEST(ReadDisc, RawBinBesideItsSheetShowsItsOwnLayout) {
    // The BIN of a sheet opened as an image on its own.
    for (const RawFormat format : {mode1, form1, mode1_subchannel, form1_subchannel}) {
        MemoryFile bin{raw_track(plain_iso(), format)};
        EXPECT_FALSE(is_cue_sheet(reader_of(bin)));
        const auto track = find_data_track(reader_of(bin));
        ASSERT_TRUE(track);
        EXPECT_EQ(track->layout.stride, sector_stride(format));
        // User data follows 12 bytes of sync and 4 of header in mode 1; mode 2 form 1 puts 8 bytes
        // of subheader in between as well.
        EXPECT_EQ(track->layout.data_offset, format.mode == DataMode::mode1 ? 16u : 24u);
    }
}

TEST(ReadDisc, ReadsLargeRunsOfSectors) {
    const FixtureFile& big = fixture_file("END_PCM/0001.MUS");
    for (const RawFormat format : {mode1, form1_subchannel}) {
        MemoryFile bin{raw_track(plain_iso(), format)};
        const auto volume = open_volume(reader_of(bin), *find_data_track(reader_of(bin)));
        ASSERT_TRUE(volume);
        const auto extent = find_file(*volume, path_names(big.path));
        ASSERT_TRUE(extent);
        // Opening the volume and finding the file have read from the image too; the count restarts
        // so that it covers the extent's reads alone.
        bin.reads = 0;
        Bytes buffer(big.content.size());
        const ImageRead read = read_extent(*volume, *extent, 0, buffer.data(), buffer.size());
        EXPECT_EQ(read.bytes, big.content.size());
        // 147 sectors: three runs of at most 64.
        EXPECT_LE(bin.reads, 3u);
    }
    MemoryFile iso{plain_iso()};
    const auto volume = open_volume(reader_of(iso), {{2048, 0}, 0});
    const auto extent = find_file(*volume, path_names(big.path));
    iso.reads = 0;
    Bytes buffer(big.content.size());
    read_extent(*volume, *extent, 0, buffer.data(), buffer.size());
    // With a stride of 2048 the user data has no gaps, so the whole extent can be fetched by a
    // single read.
    EXPECT_EQ(iso.reads, 1u);
}

// A run looks up every sample by its path: the directories on the way are
// read from the image once, by the volume and its copies alike.
TEST(ReadDisc, EachDirectoryIsReadOnce) {
    MemoryFile iso{plain_iso()};
    const auto volume = open_volume(reader_of(iso), {{2048, 0}, 0});
    ASSERT_TRUE(volume);
    ASSERT_TRUE(find_file(*volume, path_names("VX05_PCM/0521.MUS")));
    // Taken after the first lookup, when both the root and VX05_PCM have been read; any later
    // increase means a directory was fetched again.
    const std::size_t reads = iso.reads;
    // The copy must share what the original has already read. If it kept directories of its own,
    // the lookups below would raise the count.
    const Volume copy = *volume;
    for (const FixtureFile& file : fixture_files()) {
        if (starts_with(file.path, "VX05_PCM/")) {
            const auto extent = find_file(copy, path_names(file.path));
            ASSERT_TRUE(extent) << file.path;
            EXPECT_EQ(extent->size, file.content.size());
        }
    }
    EXPECT_EQ(iso.reads, reads);
    // Even a name that is not there is answered from the directory already held, as the exact
    // count at the end confirms.
    EXPECT_FALSE(find_file(copy, path_names("VX05_PCM/MISSING.MUS")));
    ASSERT_TRUE(find_file(copy, path_names("END_PCM/0000.MUS")));
    EXPECT_EQ(iso.reads, reads + 1) << "END_PCM is read once, the root not again";
}

}  // namespace
