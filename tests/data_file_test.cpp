// The data file that a sheet names, in each form that sheets from other
// machines take, found in a real folder. Expected names come from iconv.
#include "disc/data_file.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support.h"

namespace {

namespace fs = std::filesystem;

std::string cp1252(const std::string& utf8) {
    return test::convert(utf8, "UTF-8", "CP1252");
}

struct NameCase {
    const char* name;
    std::string written;  // the FILE name's bytes in the sheet
    std::string on_disk;  // below the sheet's folder, in UTF-8
};

class SheetNames : public testing::TestWithParam<NameCase> {
  protected:
    test::TempDir folder;
    fs::path sheet() const { return folder.path / "disc" / "Game.cue"; }
};

TEST_P(SheetNames, FindTheFileBesideTheSheet) {
    const NameCase& c = GetParam();
    test::write_file(folder.path / "disc" / c.on_disk, "data");
    const DataFileName found = find_data_file(sheet().string(), c.written);
    ASSERT_TRUE(found.path) << found.shown;
    EXPECT_EQ(fs::canonical(*found.path), fs::canonical(folder.path / "disc" / c.on_disk));
}

const std::string japanese = "ゲーム (Track 1).bin";
// ソ and 表 hold 0x5C, the backslash, as their second byte in Shift_JIS.
const std::string with_backslash_byte = "ソフト表.bin";

const NameCase name_cases[] = {
    {"as_written", "Game (Track 1).bin", "Game (Track 1).bin"},
    {"in_another_ascii_case", "GAME (TRACK 1).BIN", "game (track 1).bin"},
    {"in_another_latin_case", "ÉTÉ Œuvre.BIN", "été œuvre.bin"},
    {"in_a_folder_beside_it", "tracks\\Game.bin", "tracks/Game.bin"},
    {"utf8_japanese", japanese, japanese},
    {"shift_jis_beside_a_utf8_name", test::cp932(japanese), japanese},
    {"shift_jis_with_a_backslash_byte", test::cp932(with_backslash_byte), with_backslash_byte},
    {"code_page_1252_beside_a_utf8_name", cp1252("Café Été.bin"), "café été.bin"},
    {"from_another_windows_machine", "C:\\rips\\Game (Track 1).bin", "Game (Track 1).bin"},
    {"from_another_windows_machine_in_shift_jis", test::cp932("D:\\ゲーム\\" + with_backslash_byte),
     with_backslash_byte},
    {"from_another_linux_machine", "/home/someone/rips/Game.bin", "Game.bin"},
    {"from_a_share", "\\\\server\\rips\\Game.bin", "Game.bin"},
};

INSTANTIATE_TEST_SUITE_P(Forms, SheetNames, testing::ValuesIn(name_cases),
                         [](const testing::TestParamInfo<NameCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(SheetName, AbsolutePathAsItStands) {
    test::TempDir folder;
    const fs::path elsewhere = folder.path / "ディスク" / japanese;
    test::write_file(elsewhere, "data");
    // A file of that name beside the sheet must not be taken instead.
    test::write_file(folder.path / "disc" / japanese, "other");
    const DataFileName found =
        find_data_file((folder.path / "disc" / "Game.cue").string(), elsewhere.string());
    ASSERT_TRUE(found.path);
    EXPECT_EQ(*found.path, elsewhere.string());
}

// Where no reading names a file, the message shows the one most likely meant.
TEST(SheetName, MissingNameShownReadably) {
    test::TempDir folder;
    const std::string sheet = (folder.path / "Game.cue").string();
    struct Case {
        std::string written;
        std::string shown;
    };
    const Case cases[] = {
        {"Game.bin", "Game.bin"},
        {japanese, japanese},
        {test::cp932(japanese), japanese},
        // No Shift_JIS: 0xE9 leads a character whose second byte "." cannot be.
        {cp1252("café.bin"), "café.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        const DataFileName found = find_data_file(sheet, c.written);
        EXPECT_FALSE(found.path);
        EXPECT_EQ(found.shown, c.shown);
    }
}

TEST(SheetName, CodePage1252AsWindowsReadsIt) {
    // iconv leaves out the five bytes that CP1252 does not assign; Windows
    // reads them as the control characters of the same value.
    std::string assigned;
    for (int byte = 0x80; byte < 0x100; ++byte) {
        const bool unassigned =
            byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
        if (!unassigned) {
            assigned += static_cast<char>(byte);
        }
    }
    EXPECT_EQ(cp1252_as_utf8(assigned), test::convert(assigned, "CP1252", "UTF-8"));
    EXPECT_EQ(cp1252_as_utf8("\x81\x9D"), "\u0081\u009D");
}

}  // namespace
