// Paths of any characters and length, as roots and as the current folder.
#include <gtest/gtest.h>

#include <string>

#include "tests/disc_image_fixture.h"
#include "tests/texts.h"

namespace {

using namespace disc_image;

// Images and disc folders read the same from a plain path, from one of any
// characters, and from one longer than Windows' old limit of 260.
TEST(DiscImagePaths, AnyPathReadsAsAPlainOne) {
    const fs::path made = image_folder(Tree::whole, kind_named("Mode1_2352Cue"));
    std::string deep;
    while (deep.size() < 320) {
        deep += "a folder of thirty characters/";
    }
    test::TempDir folder;
    const fs::path unusual = folder.path / fs::u8path(unusual_name);
    const fs::path long_path = folder.path / deep / fs::u8path(unusual_name);
    for (const fs::path& place : {unusual, long_path}) {
        SCOPED_TRACE(place.string().size());
        fs::create_directories(place / "image");
        fs::copy(made / "Game.cue", place / "image" / "Game.cue");
        fs::copy(made / "Game.bin", place / "image" / "Game.bin");
        fs::copy(tree_folder(Tree::whole), place / "disc", fs::copy_options::recursive);
        for (const fs::path& root : {place / "image" / "Game.cue", place / "disc"}) {
            SCOPED_TRACE(root.filename().string());
            expect_root_as_the_folder("q\n10\n1\n11\n", root, locales[0]);
        }
        // The WAVE files go to a current folder of such a path too; Wine
        // itself cannot start a program in a folder past the old limit.
        if (test::under_wine() && place == long_path) {
            continue;
        }
        fs::create_directories(place / "voices");
        Outcome run =
            run_in("q\n13\n1\n", environment_in(locales[0], place / "disc"), place / "voices");
        EXPECT_EQ(run.result.status, 1);
        expect_same_files(run.files,
                          {{"omake_001.wav", test::wave_bytes(content_of(bonus_files[0]))}});
    }
}

// The line that names a missing root shows its path whole: in a log, as here,
// in code page 932 like the rest of the output, "?" for each character that
// code page lacks, so that iconv reads the whole log.
TEST(DiscImagePaths, MissingRootOfAnyPathIsNamedWhole) {
    test::TempDir folder;
    const fs::path root = folder.path / fs::u8path(unusual_name) / "Game.cue";
    const std::string separator = test::under_wine() ? "\\" : "/";
    const std::string shown = host_path(folder.path) + separator + test::cp932("ゲーム") + " ? ?" +
                              separator + "Game.cue";
    const std::string first = disc_path(effect_files[0].path);
    Outcome run = run_on_root("q\n10\n1\n11\n", root);
    test::expect_explained(run.result.err, heading(1, first),
                           {"drive q: " + shown +
                            " does not exist; set VXTRACT_DRIVE_Q to the disc's folder, image or "
                            "device"});
    EXPECT_NE(test::convert(run.result.err, "CP932", "UTF-8").find("ゲーム ? ?"),
              std::string::npos);
}

}  // namespace
