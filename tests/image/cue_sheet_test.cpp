// CUE sheets as rippers and people write them, and telling a root file's
// kind from its first bytes.
#include <gtest/gtest.h>

#include <random>

#include "tests/image/image_fixture.h"

namespace {

using namespace image_test;

// Runs parse_cue_sheet over a table of sheet texts, where a row holds either the problem to report
// or the file name, sector layout and start to find. The same text then goes through is_cue_sheet,
// so that the parser and the detector are held to one answer. The rows are views into literals and
// into strings built above the table, which must therefore be constructed first and outlive it. A
// second test joins is_cue_sheet and find_data_track in classify_root and gives it disc images,
// junk and files whose reads fail.
struct SheetCase {
    const char* name;
    std::string_view text;
    CueProblem problem;
    // This and the fields below keep their defaults in rows that expect a problem, because the
    // test compares them only when the problem is none.
    std::string_view file_name = {};
    std::uint32_t stride = 0;
    // Bytes of a stored sector before its 2048 user bytes: 0 in a 2048-byte sector, 16 in raw mode
    // 1 after sync and header, 24 in raw mode 2 form 1, which adds an 8-byte subheader.
    std::uint32_t data_offset = 0;
    // In bytes, not frames: INDEX 01 00:02:00 is 2 * 75 = 150 frames, so 150 * 2352 = 352800 in a
    // file of raw sectors.
    std::uint64_t start = 0;
};

// A sheet saved as UTF-16 with its byte-order mark: ASCII keywords and a
// Japanese name, ゲーム.bin.
std::string utf16_sheet(bool big_endian) {
    const std::u16string text =
        u"\uFEFFFILE \"\u30B2\u30FC\u30E0.bin\" BINARY\r\n  TRACK 01 MODE1/2352\r\n"
        u"    INDEX 01 00:00:00\r\n";
    std::string bytes;
    for (const char16_t unit : text) {
        // The mark passes through the same split as the text, so it comes out as FF FE or FE FF to
        // match. U+30B2 becomes B2 30 in little-endian order and 30 B2 in big-endian.
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        bytes += big_endian ? high : low;
        bytes += big_endian ? low : high;
    }
    return bytes;
}
// These strings stay above sheet_cases because globals of one file are constructed in order of
// definition, and the table takes views of them. The broken sheet keeps 20 bytes of this one, ten
// whole units from the mark through the name's third character, so its only fault is the lone
// surrogate.
const std::string utf16_le_sheet = utf16_sheet(false);
const std::string utf16_be_sheet = utf16_sheet(true);
// A high surrogate with no low one after it.
const std::string broken_utf16_sheet = utf16_le_sheet.substr(0, 20) + std::string(
                                                                          "\x00\xD8"
                                                                          "A\x00",
                                                                          4);

// An expected start is the index time in frames times the sector size: 01:02:03 is 62 * 75 + 3 =
// 4653 frames, and at 2448 bytes each that is 11390544.
const SheetCase sheet_cases[] = {
    {"quoted_name_with_spaces_and_parentheses",
     "FILE \"Game (Track 1).bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n",
     CueProblem::none, "Game (Track 1).bin", 2352, 24, 0},
    {"unquoted_name_with_spaces",
     "FILE Game (Track 1).bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n", CueProblem::none,
     "Game (Track 1).bin", 2352, 16, 0},
    {"unquoted_name_without_type", "FILE disc.img\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00",
     CueProblem::none, "disc.img", 2048, 0, 0},
    {"lower_case_keywords_crlf_bom_and_comments",
     "\xEF\xBB\xBFREM GENRE Game\r\nREM COMMENT \"ripped\"\r\nCATALOG 0000000000000\r\n"
     "PERFORMER \"Someone\"\r\nTITLE \"The Game\"\r\nfile \"disc.bin\" binary\r\n"
     "  track 01 mode1/2352\r\n    flags dcp\r\n    index 01 00:00:00\r\n",
     CueProblem::none, "disc.bin", 2352, 16, 0},
    {"utf16_little_endian_with_its_mark", utf16_le_sheet, CueProblem::none,
     "\u30B2\u30FC\u30E0.bin", 2352, 16, 0},
    {"utf16_big_endian_with_its_mark", utf16_be_sheet, CueProblem::none, "\u30B2\u30FC\u30E0.bin",
     2352, 16, 0},
    {"lines_ended_by_cr_alone",
     "FILE \"disc.bin\" BINARY\r  TRACK 01 MODE2/2352\r    INDEX 01 00:02:00\r", CueProblem::none,
     "disc.bin", 2352, 24, 150 * 2352},
    {"shift_jis_name_with_a_backslash_byte_kept_as_written",
     "FILE \"\x83\x5C\x83\x74\x83\x67.bin\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n",
     CueProblem::none, "\x83\x5C\x83\x74\x83\x67.bin", 2048, 0, 0},
    {"index_00_before_index_01",
     "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 00 00:00:00\n"
     "    INDEX 01 00:02:00\n",
     CueProblem::none, "disc.bin", 2352, 16, 150 * 2352},
    {"index_in_minutes_seconds_and_frames_of_2448",
     "FILE \"disc.img\" BINARY\n  TRACK 01 MODE2/2448\n    INDEX 01 01:02:03\n", CueProblem::none,
     "disc.img", 2448, 24, (62 * 75 + 3) * 2448},
    {"mode1_2448", "FILE \"disc.img\" BINARY\n  TRACK 01 MODE1/2448\n    INDEX 01 00:00:00\n",
     CueProblem::none, "disc.img", 2448, 16, 0},
    {"audio_tracks_after_the_data_track_in_one_file",
     "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
     "  TRACK 02 AUDIO\n    INDEX 00 10:00:00\n    INDEX 01 10:02:00\n"
     "  TRACK 03 AUDIO\n    INDEX 01 12:00:00\n",
     CueProblem::none, "disc.bin", 2352, 16, 0},
    {"one_file_per_track",
     "FILE \"Game (Track 1).bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
     "FILE \"Game (Track 2).bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n"
     "    INDEX 01 00:02:00\n",
     CueProblem::none, "Game (Track 1).bin", 2352, 24, 0},
    {"data_track_after_an_audio_track",
     "FILE \"Game (Track 1).bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
     "FILE \"Game (Track 2).bin\" BINARY\n  TRACK 02 MODE1/2352\n    INDEX 01 00:00:00\n",
     CueProblem::none, "Game (Track 2).bin", 2352, 16, 0},
    {"only_audio_tracks",
     "FILE \"music.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
     "  TRACK 02 AUDIO\n    INDEX 01 03:00:00\n",
     CueProblem::no_data_track},
    {"a_data_mode_that_has_no_2048_byte_layout",
     "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE2/2336\n    INDEX 01 00:00:00\n",
     CueProblem::no_data_track},
    {"data_track_in_a_wave_file",
     "FILE \"disc.wav\" WAVE\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n",
     CueProblem::no_data_track},
    {"data_track_without_index_01",
     "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 00 00:00:00\n",
     CueProblem::no_data_track},
    {"index_time_out_of_range",
     "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:75\n",
     CueProblem::no_data_track},
    {"empty", "", CueProblem::not_a_cue_sheet},
    {"broken_utf16", broken_utf16_sheet, CueProblem::not_a_cue_sheet},
    {"only_a_byte_order_mark", "\xEF\xBB\xBF", CueProblem::not_a_cue_sheet},
    {"arbitrary_text", "This is not a sheet.\nFILE it under\nTRACK me down\n",
     CueProblem::not_a_cue_sheet},
    {"file_without_track", "FILE \"disc.bin\" BINARY\n", CueProblem::not_a_cue_sheet},
    {"track_before_file", "TRACK 01 MODE1/2352\nFILE \"disc.bin\" BINARY\nINDEX 01 00:00:00\n",
     CueProblem::not_a_cue_sheet},
    {"file_without_name", "FILE \"\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n",
     CueProblem::not_a_cue_sheet},
    {"control_bytes",
     std::string_view("FILE \"disc.bin\" BINARY\n\0TRACK 01 MODE1/2352\nINDEX 01 00:00:00\n", 58),
     CueProblem::not_a_cue_sheet},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SheetCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const SheetCase& c, std::ostream* out) {
    *out << c.name;
}

class CueSheets : public testing::TestWithParam<SheetCase> {};

TEST_P(CueSheets, GiveTheDataTrackOrTheProblem) {
    const SheetCase& c = GetParam();
    const CueSheet sheet = parse_cue_sheet(c.text);
    // A wrong problem ends the row here, before fields that would mean nothing are compared.
    ASSERT_EQ(sheet.problem, c.problem);
    if (c.problem == CueProblem::none) {
        EXPECT_EQ(sheet.data.file_name, c.file_name);
        EXPECT_EQ(sheet.data.track.layout.stride, c.stride);
        EXPECT_EQ(sheet.data.track.layout.data_offset, c.data_offset);
        EXPECT_EQ(sheet.data.track.start, c.start);
    }
    // A root file holding the text is a sheet exactly when it names tracks.
    MemoryFile root{bytes_of(c.text)};
    // Rows with no_data_track expect true: a sheet of audio tracks alone is still a sheet, though
    // it leads to no data.
    EXPECT_EQ(is_cue_sheet(reader_of(root)), c.problem != CueProblem::not_a_cue_sheet);
}

// ValuesIn copies the rows but not their texts, which the copied views still share. GoogleTest
// needs test names that are unique and made of letters, digits and underscores, so a new row's
// name must keep to that.
INSTANTIATE_TEST_SUITE_P(Texts, CueSheets, testing::ValuesIn(sheet_cases), row_name<SheetCase>);

// What a root file is, as the disc sources' table of root kinds asks it: a
// sheet, an image whose layout its content shows, or neither.
enum class RootContent { cue_sheet, image, unknown };
RootContent classify_root(const ImageReader& file) {
    if (is_cue_sheet(file)) {
        return RootContent::cue_sheet;
    }
    // Reached only when the file is no sheet, so a sheet's text is never searched for sectors.
    return find_data_track(file) ? RootContent::image : RootContent::unknown;
}

TEST(ClassifyRoot, ImagesByTheirContentAndNothingElse) {
    MemoryFile iso{fixture_iso("--norock")};
    EXPECT_EQ(classify_root(reader_of(iso)), RootContent::image);
    MemoryFile raw{raw_track(fixture_iso("--norock"), {DataMode::mode1, false})};
    EXPECT_EQ(classify_root(reader_of(raw)), RootContent::image);

    // The fixed seed gives the same bytes on every run, so the outcome cannot vary by chance.
    std::mt19937 random(7);
    MemoryFile garbage{Bytes(200000)};
    for (auto& byte : garbage.bytes) {
        byte = static_cast<unsigned char>(random());
    }
    MemoryFile empty{};
    MemoryFile zeros{Bytes(100000)};
    MemoryFile text{bytes_of(std::string(50000, 'x'))};
    // Except for the empty one, these files reach well past sector 16, at byte 32768 of a plain
    // image or 37632 of a raw one, so it is their content and not their length that must rule them
    // out.
    for (MemoryFile* file : {&garbage, &empty, &zeros, &text}) {
        EXPECT_EQ(classify_root(reader_of(*file)), RootContent::unknown);
    }
    // A root file that cannot be read is not taken for anything.
    MemoryFile unreadable{bytes_of("FILE \"disc.bin\" BINARY\nTRACK 01 MODE1/2352\n"), 3};
    EXPECT_EQ(classify_root(reader_of(unreadable)), RootContent::unknown);
    // The number falls three bytes into sector 16, where ISO 9660 puts its first volume
    // descriptor. The same ISO counted as an image above, so the failing read alone makes the
    // difference.
    unreadable = {fixture_iso("--norock"), 16 * 2048 + 3};
    EXPECT_EQ(classify_root(reader_of(unreadable)), RootContent::unknown);
}

}  // namespace
