// CloneCD, Alcohol and Nero images, their descriptors written from the
// published layouts around raw tracks of the fixture ISO: each finds the data
// track of the fixture's volume, byte for byte.
#include <gtest/gtest.h>

#include "tests/descriptor_files.h"
#include "tests/image/image_fixture.h"

namespace {

using namespace image_test;

const Bytes& plain_iso() {
    return fixture_iso("--norock");
}

std::uint32_t iso_sectors() {
    return static_cast<std::uint32_t>(plain_iso().size() / 2048);
}

// The fixture's big file read from the volume of a track.
void expect_fixture_volume(const ImageReader& file, const DataTrack& track) {
    const std::optional<Volume> volume = open_volume(file, track);
    ASSERT_TRUE(volume);
    const FixtureFile& big = fixture_file("END_PCM/0001.MUS");
    const std::optional<Extent> extent = find_file(*volume, path_names(big.path));
    ASSERT_TRUE(extent);
    const WholeRead read = read_whole(*volume, *extent, 70000);
    EXPECT_FALSE(read.failed);
    EXPECT_EQ(read.bytes, big.content);
}

struct RawCase {
    const char* name;
    RawFormat format;
    std::uint32_t data_offset;
};
const RawCase raw_cases[] = {
    {"mode1_2352", {DataMode::mode1, false}, 16},
    {"form1_2352", {DataMode::mode2_form1, false}, 24},
    {"mode1_2448", {DataMode::mode1, true}, 16},
    {"form1_2448", {DataMode::mode2_form1, true}, 24},
};

void PrintTo(const RawCase& c, std::ostream* out) {
    *out << c.name;
}

class Descriptors : public testing::TestWithParam<RawCase> {
  protected:
    const RawCase& raw = GetParam();
    const Bytes track = raw_track(plain_iso(), raw.format);
    const std::uint32_t stride = static_cast<std::uint32_t>(sector_stride(raw.format));
    int mode() const { return raw.format.mode == DataMode::mode1 ? 1 : 2; }

    void expect_track(const std::optional<DataTrack>& found, std::uint64_t start) const {
        ASSERT_TRUE(found);
        EXPECT_EQ(found->layout.stride, stride);
        EXPECT_EQ(found->layout.data_offset, raw.data_offset);
        EXPECT_EQ(found->start, start);
    }
};

// The sector size comes from the .img's content: sync patterns 2352 or 2448
// bytes apart.
TEST_P(Descriptors, CloneCdIndexOneInTheImgOfEitherSectorSize) {
    const std::string text = test::clonecd_descriptor(mode(), iso_sectors());
    MemoryFile descriptor{bytes_of(text)};
    EXPECT_TRUE(is_clonecd_descriptor(reader_of(descriptor)));
    EXPECT_FALSE(is_cue_sheet(reader_of(descriptor)));
    const std::optional<TrackPlace> place = parse_clonecd_descriptor(text);
    ASSERT_TRUE(place);
    EXPECT_EQ(place->offset, 0u);
    EXPECT_EQ(place->stride, 0u);
    MemoryFile img{track};
    const std::optional<DataTrack> found = locate_data_track(reader_of(img), *place);
    expect_track(found, 0);
    expect_fixture_volume(reader_of(img), *found);
}

TEST_P(Descriptors, AlcoholTrackBlockGivesSizeAndOffset) {
    // An .mdf whose track starts after other bytes, so that the offset counts.
    const std::uint64_t offset = 7 * stride;
    const unsigned char mode_byte = raw.format.mode == DataMode::mode1 ? 0xAA : 0xEC;
    MemoryFile descriptor{bytes_of(test::alcohol_descriptor(
        mode_byte, static_cast<std::uint16_t>(stride), offset, iso_sectors()))};
    EXPECT_TRUE(is_alcohol_descriptor(reader_of(descriptor)));
    const std::optional<TrackPlace> place = parse_alcohol_descriptor(reader_of(descriptor));
    ASSERT_TRUE(place);
    EXPECT_EQ(place->offset, offset);
    EXPECT_EQ(place->stride, stride);
    MemoryFile mdf{Bytes(offset, 0)};
    mdf.bytes.insert(mdf.bytes.end(), track.begin(), track.end());
    const std::optional<DataTrack> found = locate_data_track(reader_of(mdf), *place);
    expect_track(found, offset);
    expect_fixture_volume(reader_of(mdf), *found);
}

// The footer's name of the data file: "*.mdf" is the descriptor's own name
// with that extension; another is the file's own, as written, UTF-16 as
// UTF-8; where the footer cannot be followed, the .mdf of the same name.
TEST(AlcoholFooter, NamesTheDataFileOrTheMdfOfItsOwnName) {
    const auto descriptor = [](const std::string& name, bool utf16) {
        return bytes_of(test::alcohol_descriptor(0xAA, 2352, 0, 100, name, utf16));
    };
    // Where the footer's offset stands: after the 3 point blocks of 80 bytes,
    // the data track's block has it at 52.
    constexpr std::size_t footer_offset = 0x58 + 24 + 3 * 80 + 52;
    Bytes no_files = descriptor("Track Data.mdf", false);
    no_files.at(footer_offset - 4) = 0;  // the block's number of files
    Bytes footer_past_the_end = descriptor("Track Data.mdf", false);
    footer_past_the_end.at(footer_offset + 2) = 0x7F;
    Bytes name_without_end = descriptor("Track Data.mdf", false);
    name_without_end.pop_back();
    const std::string shift_jis_name = "\x83\x51\x81\x5B\x83\x80.mdf";  // ゲーム.mdf
    struct Case {
        const char* name;
        Bytes descriptor;
        std::string data_file;
    };
    const Case cases[] = {
        {"any .mdf", descriptor("*.mdf", false), "Game.mdf"},
        {"any .MDF", descriptor("*.MDF", false), "Game.MDF"},
        {"a name of its own", descriptor("Track Data.mdf", false), "Track Data.mdf"},
        {"a path", descriptor("C:\\Images\\Track Data.mdf", false), "C:\\Images\\Track Data.mdf"},
        {"the bytes of a code page", descriptor(shift_jis_name, false), shift_jis_name},
        {"UTF-16", descriptor("トラック 🎮.mdf", true), "トラック 🎮.mdf"},
        {"UTF-16 any .mdf", descriptor("*.mdf", true), "Game.mdf"},
        {"no files", no_files, "Game.mdf"},
        {"a footer past the end", footer_past_the_end, "Game.mdf"},
        {"a name without its end", name_without_end, "Game.mdf"},
        {"an empty name", descriptor("", false), "Game.mdf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryFile file{c.descriptor};
        EXPECT_EQ(alcohol_data_file(reader_of(file), "Game"), c.data_file);
    }
}

TEST_P(Descriptors, NeroTrackAfterItsPregapByEveryChunkAndWithout) {
    const std::string bytes(track.begin(), track.end());
    for (const test::NeroChunks chunks : {test::NeroChunks::dao_v2, test::NeroChunks::dao_v1,
                                          test::NeroChunks::tao_v2, test::NeroChunks::none}) {
        SCOPED_TRACE(static_cast<int>(chunks));
        MemoryFile nrg{
            bytes_of(test::nero_image(bytes, static_cast<std::uint16_t>(stride), chunks))};
        EXPECT_TRUE(is_nero_image(reader_of(nrg)));
        // Its first sectors are pregap, where no raw image's volume starts.
        EXPECT_FALSE(find_data_track(reader_of(nrg)));
        const std::optional<DataTrack> found = find_nero_data_track(reader_of(nrg));
        expect_track(found, std::uint64_t{150} * stride);
        expect_fixture_volume(reader_of(nrg), *found);
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, Descriptors, testing::ValuesIn(raw_cases), row_name<RawCase>);

TEST(NeroImage, PlainIsoWithAFooter) {
    const std::string iso(plain_iso().begin(), plain_iso().end());
    MemoryFile nrg{bytes_of(test::nero_image(iso, 2048, test::NeroChunks::dao_v2))};
    const std::optional<DataTrack> found = find_nero_data_track(reader_of(nrg));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->layout.stride, 2048u);
    EXPECT_EQ(found->start, 150u * 2048);
    expect_fixture_volume(reader_of(nrg), *found);
}

// Where the chunks' place holds no volume, the pregap's and the start's are
// tried: a chunk that lies costs nothing but the look.
TEST(NeroImage, ChunkThatLiesFallsBackToThePregap) {
    const Bytes track = raw_track(plain_iso(), {DataMode::mode1, false});
    std::string image =
        test::nero_image(std::string(track.begin(), track.end()), 2352, test::NeroChunks::dao_v2);
    const std::size_t daox = image.rfind("DAOX");
    ASSERT_NE(daox, std::string::npos);
    image[daox + 8 + 22 + 26 + 6] ^= 0x10;  // index 1, off by 4096 bytes
    MemoryFile nrg{bytes_of(image)};
    const std::optional<DataTrack> found = find_nero_data_track(reader_of(nrg));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->start, 150u * 2352);
}

TEST(CloneCd, DataTrackAfterAudioAndKeysInAnyCase) {
    const std::string text =
        "[CloneCD]\nVersion=3\n[TRACK 1]\nMODE=0\nINDEX 1=0\n[track 2]\nmode = 2\n"
        "index 0=1000\nindex 1 = 1150\n";
    const std::optional<TrackPlace> place = parse_clonecd_descriptor(text);
    ASSERT_TRUE(place);
    EXPECT_EQ(place->offset, 1150u);
    EXPECT_FALSE(parse_clonecd_descriptor("[CloneCD]\n[TRACK 1]\nMODE=0\nINDEX 1=0\n"));
    EXPECT_FALSE(parse_clonecd_descriptor("[Disc]\n[TRACK 1]\nMODE=1\nINDEX 1=0\n"));
}

// The root directory's record, like every record, may put an extended
// attribute record of some sectors before the directory's data.
TEST(RootDirectory, HonoursItsExtendedAttributeLength) {
    MemoryFile iso{plain_iso()};
    constexpr std::size_t root_record = 16 * 2048 + 156;
    const std::uint32_t root_sector = le32_at(iso.bytes, root_record + 2);
    put_le32_both(iso.bytes, root_record + 2, root_sector - 2);
    iso.bytes[root_record + 1] = 2;
    const std::optional<Volume> volume = open_volume(reader_of(iso), {{2048, 0}, 0});
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->root_sector, root_sector);
    expect_fixture_volume(reader_of(iso), {{2048, 0}, 0});
}

}  // namespace
