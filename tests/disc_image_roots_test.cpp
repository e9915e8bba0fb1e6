// Roots that are no usable disc, and sheets and descriptors as other
// machines write them: the line that says why names the root and what to do.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/plain_text.h"
#include "tests/descriptor_files.h"
#include "tests/disc_image_fixture.h"
#include "tests/texts.h"

namespace {

using namespace disc_image;

// Table-driven: each row writes at most two files, the root and the data file beside it, and
// expect_unusable then runs on that root. A new kind of bad root needs only a new row, whose what
// is the part of the line that follows the root's name.
TEST(DiscImageRoot, UnusableRootIsNamedAfterTheNotFoundMessage) {
    const std::string iso = test::read_file(image_root(Tree::whole, kind_named("PlainIso")));
    const std::string mode1_sheet =
        "FILE \"Game.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n";
    struct Case {
        const char* name;
        const char* root;                  // in a fresh folder, or an absolute path
        // An empty string is not the same as none: "" writes a file of zero bytes (the "empty
        // file" row), while std::nullopt leaves the path alone, as "nothing there" and /dev/null
        // need.
        std::optional<std::string> bytes;  // none: nothing is written there
        std::optional<std::string> data;   // of the data file beside it
        std::string what;
        // Rows that leave this out get Game.bin; the descriptor rows override it, since their data
        // file is Game.img or Game.mdf.
        const char* data_name = "Game.bin";
    };
    const std::string clonecd = test::clonecd_descriptor(1, 100);
    std::string damaged_alcohol = test::alcohol_descriptor(0xAA, 2352, 0, 100);
    // Even cut this short, the descriptor has to lead to Game.mdf: its row expects a complaint
    // about what the data file holds, not about the descriptor.
    damaged_alcohol.resize(100);  // inside its session block
    // Sizes matter here. ISO 9660 puts its first volume descriptor in sector 16, at byte 32768 for
    // sectors of 2048 bytes. The cut ISO keeps 17 * 2048 = 34816 bytes, so that descriptor is
    // there but what it points to is gone. Garbage of 400000 bytes reaches past that place, and
    // garbage of 5000 ends before it. The AUDIO row has a data file so that the missing data
    // track, not a missing file, is what gets reported.
    const Case cases[] = {
        {"nothing there", "Game.iso", std::nullopt, std::nullopt, "does not exist"},
        {"empty file", "Game.iso", "", std::nullopt, "is an empty file"},
        {"text file", "notes.txt", "Not the sectors of a disc, only a few words.\n", std::nullopt,
         "is neither a folder, a disc image nor a CUE sheet"},
        {"garbage", "Game.iso", sample_bytes("garbage", 400000), std::nullopt,
         "is neither a folder, a disc image nor a CUE sheet"},
        {"short garbage", "Game.bin", sample_bytes("short", 5000), std::nullopt,
         "is neither a folder, a disc image nor a CUE sheet"},
        {"ISO cut after its volume descriptor", "Game.iso", iso.substr(0, 17 * 2048), std::nullopt,
         "is an image without an ISO 9660 volume"},
        {"CUE sheet without its data file", "Game.cue", mode1_sheet, std::nullopt,
         "is a CUE sheet whose data file Game.bin does not exist"},
        {"CUE sheet of garbage", "Game.cue", mode1_sheet, sample_bytes("data", 100000),
         "is a CUE sheet whose data track Game.bin holds no ISO 9660 volume"},
        {"CUE sheet with only an AUDIO track", "Game.cue",
         "FILE \"Game.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n",
         sample_bytes("audio", 2352 * 100), "is a CUE sheet without a data track"},
        {"character device", "/dev/null", std::nullopt, std::nullopt, "cannot be read"},
        {"CloneCD descriptor without its image", "Game.ccd", clonecd, std::nullopt,
         "is an image descriptor whose data file Game.img does not exist"},
        {"CloneCD descriptor of garbage", "Game.ccd", clonecd, sample_bytes("img", 2352 * 100),
         "is an image descriptor whose data file Game.img holds no ISO 9660 volume", "Game.img"},
        {"damaged Alcohol descriptor of garbage", "Game.mds", damaged_alcohol,
         sample_bytes("mdf", 2448 * 100),
         "is an image descriptor whose data file Game.mdf holds no ISO 9660 volume", "Game.mdf"},
        {"Nero image of garbage", "Game.nrg",
         test::nero_image(sample_bytes("nrg", 2352 * 100), 2352, test::NeroChunks::dao_v2),
         std::nullopt, "is an image without an ISO 9660 volume"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each row: "short garbage" writes a Game.bin, which would otherwise
        // still lie beside the later sheet that is meant to have no data file.
        test::TempDir folder;
        // An absolute right-hand side replaces the left one in fs::path, so the /dev/null row
        // yields /dev/null itself and not a path in the folder.
        const fs::path root = folder.path / c.root;
        if (c.bytes) {
            test::write_file(root, *c.bytes);
        }
        if (c.data) {
            test::write_file(folder.path / c.data_name, *c.data);
        }
        expect_unusable(root, c.what);
    }
}

// The drive is fine even when the very first disc file is not on it: the line
// says where it was looked for.
TEST(DiscImageRoot, FirstFileMissingFromAGoodImageSaysWhereItWasLookedFor) {
    // Numbers count from 1 as in the dialogue, the table from 0.
    const TreeFile& file = effect_files[missing_number - 1];
    const std::string missing = disc_path(file.path);
    for (const char* kind : {"RockRidgeIso", "Mode1_2352Cue"}) {
        SCOPED_TRACE(kind);
        const fs::path root = image_root(Tree::without_one_file, kind_named(kind));
        // The range 6 to 7 has to begin at the missing file: the checks below expect no progress
        // before the heading and no WAVE file, which would fail if a sample before it had been
        // written.
        Outcome run = run_on_root("q\n10\n6\n7\n", root);
        EXPECT_EQ(run.result.out,
                  test::range_dialogue(effect_count) + "\nfile not found " + missing + "\n");
        // The two streams spell the file differently: standard output has it as disc_path gives
        // it, the explanation as the table's own path.
        test::expect_explained(run.result.err, heading(missing_number, missing),
                               {std::string(file.path) + " is not in " + shown_root(root)});
        EXPECT_EQ(run.result.status, 1);
        // Empty also means that the run stopped at the first file and did not go on to the second
        // of the range.
        EXPECT_TRUE(run.files.empty());
    }
}

// A name from a sheet is shown with its control characters as "?", so that
// it cannot act on the terminal: DEL and a C1 control written in UTF-8.
TEST(DiscImageRoot, ControlCharactersOfASheetsNameAreNotShown) {
    const std::string first = disc_path(effect_files[0].path);
    test::TempDir folder;
    const fs::path root = folder.path / "Game.cue";
    // The sheet's data file is left out on purpose, since the "does not exist" line is what brings
    // its name to the output. The C1 control is the two bytes C2 9B but one character, so it
    // becomes a single "?": Ga?me?.bin.
    test::write_file(root,
                     "FILE \"Ga\x7fme\xc2\x9b.bin\" BINARY\n  TRACK 01 MODE1/2352\n"
                     "    INDEX 01 00:00:00\n");
    Outcome run = run_on_root("q\n10\n1\n1\n", root);
    test::expect_explained(run.result.err, heading(1, first),
                           {"drive q: " + shown_root(root) +
                            " is a CUE sheet whose data file Ga?me?.bin does not exist; set "
                            "VXTRACT_DRIVE_Q to the disc's folder, image or device"});
}

// An image whose root is not the disc's: the line says what its root holds,
// since an image cannot be mapped below its root.
TEST(DiscImageRoot, ImageWithoutTheDiscsFoldersSaysWhatItHolds) {
    const std::string first = disc_path(effect_files[0].path);
    struct Case {
        const char* name;
        std::vector<const char*> files;
        std::string what;
    };
    // The two rows stand on either side of the list's cut: two entries are all named, while of
    // five the first four are named and "..." stands for E.TXT.
    const Case cases[] = {
        {"the disc one folder down",
         {"GAME/VX04_PCM/0F00.MUS", "README.TXT"},
         "holds none of the disc's folders (VX00_PCM ... END_PCM) at its root, only GAME, "
         "README.TXT; an image is read from its root: set VXTRACT_DRIVE_Q to an image of the "
         "game's disc itself"},
        {"many other things",
         {"A.TXT", "B.TXT", "C.TXT", "D.TXT", "E.TXT"},
         "holds none of the disc's folders (VX00_PCM ... END_PCM) at its root, only A.TXT, "
         "B.TXT, C.TXT, D.TXT, ...; an image is read from its root: set VXTRACT_DRIVE_Q to an "
         "image of the game's disc itself"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir folder;
        fs::create_directories(folder.path / "tree");
        // The names may hold folders, as GAME/VX04_PCM/0F00.MUS does; nothing here creates them,
        // so this relies on write_file to make the parents.
        for (const char* file : c.files) {
            test::write_file(folder.path / "tree" / file, "x");
        }
        // The contents of tree/ become the root of the image, so its top entries are what the line
        // lists. The ISO is written beside tree, not into it.
        make("xorriso", {"-as", "mkisofs", "-quiet", "-o", "other.iso", "tree/"}, folder.path);
        const fs::path root = folder.path / "other.iso";
        Outcome run = run_on_root("q\n10\n1\n1\n", root);
        EXPECT_EQ(run.result.out,
                  test::range_dialogue(effect_count) + "\nfile not found " + first + "\n");
        test::expect_explained(run.result.err, heading(1, first),
                               {"drive q: " + shown_root(root) + " " + c.what});
        EXPECT_TRUE(run.files.empty());
    }
}

// Sheets as other machines and programs write them, each beside the data
// file it means, whose name is not the one the sheet writes.
TEST(DiscImageSheet, SheetsFromAnywhereFindTheirDataFile) {
    // Each case pairs the bytes of a good track with a sheet that names it in a foreign way, then
    // expects the same run as from the folder, for every locale and input. A sheet whose data file
    // is not found fails all of these.
    const fs::path made = image_folder(Tree::whole, kind_named("Mode1_2352Cue"));
    const std::string track = test::read_file(made / "Game.bin");
    const std::string japanese = "ゲーム (Track 1).bin";
    const std::string body = "  TRACK 01 MODE1/2352\r\n    INDEX 01 00:00:00\r\n";
    struct Case {
        const char* name;
        std::string data_file;  // below the case's folder
        std::string sheet;      // its bytes; %s in a FILE line stands for the data file's host path
    };
    // What each row asks of the search: letter case is ignored, for É as well as for ASCII; lines
    // may end in CR alone; the name's encoding is worked out from the sheet's bytes, not from the
    // file's name on the disk; and of a path from another machine, the last part is looked for
    // beside the sheet.
    const Case cases[] = {
        {"byte-order mark and CRLF", "Game (Track 1).bin",
         "\xEF\xBB\xBFREM from a Windows ripper\r\nFILE \"game (track 1).BIN\" BINARY\r\n" + body},
        {"lines ended by CR alone", "Game.bin",
         "FILE \"Game.bin\" BINARY\r  TRACK 01 MODE1/2352\r    INDEX 01 00:00:00\r"},
        {"UTF-16 with its mark", japanese,
         "\xFF\xFE" +
             test::convert("FILE \"" + japanese + "\" BINARY\r\n" + body, "UTF-8", "UTF-16LE")},
        {"Shift_JIS beside a name in UTF-8", japanese,
         test::cp932("FILE \"" + japanese + "\" BINARY\r\n" + body)},
        {"code page 1252 in another case", "Été.bin",
         test::convert("FILE \"ÉTÉ.BIN\" BINARY\r\n" + body, "UTF-8", "CP1252")},
        {"another machine's path", japanese,
         "FILE \"C:\\rips\\" + japanese + "\" BINARY\r\n" + body},
        {"an absolute path elsewhere", "elsewhere/" + unusual_name + "/" + japanese,
         "FILE \"%s\" BINARY\r\n" + body},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir folder;
        const fs::path data = folder.path / fs::u8path(c.data_file);
        test::write_file(data, track);
        std::string sheet = c.sheet;
        // Only the row with the absolute path holds %s, because its folder is not known until the
        // case runs. It is replaced once, so nothing in the inserted path is taken for another %s.
        if (const std::size_t at = sheet.find("%s"); at != std::string::npos) {
            sheet.replace(at, 2, host_path(data));
        }
        const fs::path root = folder.path / "sheet" / "Game.cue";
        test::write_file(root, sheet);
        // A name without "/" belongs beside the sheet, so the track moves there; one with a folder
        // stays put and is reached by its absolute path alone. The sheet is written first because
        // that creates the folder the track is moved into.
        if (c.data_file.find('/') == std::string::npos) {
            fs::rename(data, root.parent_path() / fs::u8path(c.data_file));
        }
        // Repeated in each locale so that finding the name is shown not to depend on the one the
        // run is in.
        for (const Locale& locale : locales) {
            SCOPED_TRACE(locale.name);
            for (const char* input : inputs) {
                expect_root_as_the_folder(input, root, locale);
            }
        }
    }
}

// A sheet may name any path; what is no regular file is refused at once,
// never opened to wait on.
TEST(DiscImageSheet, DataFileThatIsNoRegularFileIsRefusedAtOnce) {
    test::TempDir folder;
    const fs::path fifo = folder.path / "pipe.bin";
    // Nothing ever writes to this pipe, so opening it for reading in the usual blocking way would
    // hang the test. Without the pipe the line would say "does not exist" instead, hence the
    // ASSERT.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(folder.path / "folder.bin");
    // One for each way to go wrong: a pipe that blocks at its open, a device whose reads never
    // end, and a folder. Game.cue is written anew each round, while the pipe and the folder stay.
    for (const std::string& named :
         {std::string("pipe.bin"), host_path("/dev/zero"), std::string("folder.bin")}) {
        SCOPED_TRACE(named);
        const fs::path root = folder.path / "Game.cue";
        test::write_file(
            root, "FILE \"" + named + "\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
        expect_unusable(root, "is a CUE sheet whose data file " + named + " is not a regular file");
    }
}

// Descriptors whose data file is not beside them.
TEST(DiscImageSheet, DescriptorWithoutItsDataFile) {
    for (const char* kind : {"CloneCdMode1", "AlcoholMode1"}) {
        SCOPED_TRACE(kind);
        const ImageKind& image = kind_named(kind);
        test::TempDir folder;
        const fs::path root = folder.path / image.root;
        // Only the descriptor is copied out of the image's folder; its data file stays behind, so
        // a complete descriptor meets an absent file.
        fs::copy(image_root(Tree::whole, image), root);
        const std::string data = starts_with(kind, "Clone") ? "Game.img" : "Game.mdf";
        expect_unusable(root, "is an image descriptor whose data file " + data + " does not exist");
    }
}

}  // namespace
