// A CUE sheet's FILE name in bytes that are valid Shift_JIS but not UTF-8:
// vxtract finds the data file whose name is their Shift_JIS reading, as a
// sheet written on a Japanese Windows names it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "tests/image/image_fixture.h"
#include "tests/support.h"

namespace {

namespace fs = std::filesystem;

std::map<std::string, std::string> files_in(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        files[entry.path().filename().string()] = test::read_file(entry.path());
    }
    return files;
}

// "E0 80 81" would be U+0001 written in three bytes, which UTF-8 forbids; in
// code page 932 "E0 80" is a kanji and "81 40" the ideographic space.
TEST(SheetFileName, OverlongUtf8IsReadAsShiftJis) {
    const std::string written = "\xE0\x80\x81\x40";
    const std::string reading = test::convert(written, "CP932", "UTF-8");
    ASSERT_FALSE(reading.empty());

    test::TempDir tree;
    for (const image_test::FixtureFile& file : image_test::fixture_files()) {
        image_test::write_file(tree.path / file.path, file.content);
    }
    test::TempDir images;
    image_test::write_file(images.path / fs::u8path(reading), image_test::fixture_iso("--norock"));
    const fs::path sheet = images.path / "Game.cue";
    test::write_file(sheet, "FILE \"" + written +
                                "\" BINARY\r\n  TRACK 01 MODE1/2048\r\n    INDEX 01 00:00:00\r\n");

    // Samples 17 and 18 of category 5, both in the fixture's VX05_PCM.
    const std::string input = "q\n5\n17\n18\n";
    test::TempDir from_sheet;
    test::TempDir from_folder;
    const test::RunResult image = test::run_vxtract_on_root(input, from_sheet.path, sheet);
    const test::RunResult folder = test::run_vxtract(input, from_folder.path, tree.path);
    EXPECT_EQ(image.err, folder.err);
    EXPECT_EQ(image.out, folder.out);
    EXPECT_EQ(image.status, folder.status);
    const std::map<std::string, std::string> from_image = files_in(from_sheet.path);
    const std::map<std::string, std::string> expected = files_in(from_folder.path);
    ASSERT_EQ(expected.size(), 2U);
    ASSERT_EQ(from_image.size(), expected.size());
    // By name and then by bytes, which are too many to show.
    for (const auto& [name, bytes] : expected) {
        ASSERT_EQ(from_image.count(name), 1U) << name;
        EXPECT_TRUE(from_image.at(name) == bytes) << name;
    }
}

}  // namespace
