// Raw sectors damaged inside a sample, as bit rot or a bad rip leaves them:
// a sector that its P and Q parity can mend reads as the undamaged disc does,
// and one that cannot be mended, or that a dumper marked as not read, is a
// read error of its sample that names the sector, with the samples before it
// whole and no WAVE file left for it.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <random>
#include <set>
#include <string>

#include "platform/plain_text.h"
#include "tests/disc_image_fixture.h"
#include "tests/texts.h"

namespace {

using namespace disc_image;

struct SectorsCase {
    const char* kind;
    const char* data_file;  // the file of raw sectors, beside the root
    std::size_t stride;
    std::size_t data_offset;
    bool names_data_file;  // the line names it, as a sheet's or descriptor's
};
const SectorsCase sector_cases[] = {
    {"Mode1_2352Cue", "Game.bin", 2352, 16, true},
    {"Mode2Form1Cue", "Game.bin", 2352, 24, true},
    {"RawForm1SubchannelWithoutCue", "Game.bin", 2448, 24, false},
};

constexpr int damaged_number = 7;  // 180000 bytes, 88 sectors

// A copy of the kind's image folder, the sector `index` of the damaged
// sample changed by `damage`; the sector's number in the data file.
struct DamagedImage {
    test::TempDir folder;
    std::uint64_t sector = 0;
};
void damage_sector(DamagedImage& image, const SectorsCase& c, std::uint64_t index,
                   const std::function<void(std::string& raw)>& damage) {
    if (fs::is_empty(image.folder.path)) {
        const fs::path made = image_folder(Tree::whole, kind_named(c.kind));
        for (const auto& entry : fs::directory_iterator(made)) {
            fs::copy(entry.path(), image.folder.path / entry.path().filename());
        }
    }
    image.sector =
        start_sector(image.folder.path / "disc.iso", effect_files[damaged_number - 1].path) + index;
    const fs::path data = image.folder.path / c.data_file;
    std::string bytes = test::read_file(data);
    std::string raw = bytes.substr(image.sector * c.stride, 2352);
    damage(raw);
    bytes.replace(image.sector * c.stride, 2352, raw);
    test::write_file(data, bytes);
}

// `count` bytes at distinct places of the user data changed.
void scatter(std::string& raw, std::size_t count, std::size_t data_offset) {
    std::mt19937 random(static_cast<unsigned>(count));
    std::set<std::size_t> places;
    while (places.size() < count) {
        places.insert(data_offset + random() % 2048);
    }
    for (std::size_t at : places) {
        raw[at] = static_cast<char>(raw[at] ^ (1 + random() % 255));
    }
}

std::string time_in_file(std::uint64_t sector) {
    char text[48];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", static_cast<unsigned>(sector / 4500),
                  static_cast<unsigned>(sector / 75 % 60), static_cast<unsigned>(sector % 75));
    return text;
}

const char* const whole_category = "q\n10\n1\n11\n";

TEST(DamagedSectors, ThatParityCanMendReadAsTheUndamagedDisc) {
    for (const SectorsCase& c : sector_cases) {
        SCOPED_TRACE(c.kind);
        DamagedImage image;
        // Three bytes of one sector, and a burst across the next one's data.
        damage_sector(image, c, 1, [&](std::string& raw) { scatter(raw, 3, c.data_offset); });
        damage_sector(image, c, 2, [&](std::string& raw) {
            for (std::size_t i = 0; i < 60; ++i) {
                raw[c.data_offset + 500 + i] = static_cast<char>(~raw[c.data_offset + 500 + i]);
            }
        });
        const fs::path root = image.folder.path / kind_named(c.kind).root;
        const Outcome run = run_on_root(whole_category, root);
        const Outcome folder = run_on_folder(whole_category, tree_folder(Tree::whole));
        EXPECT_EQ(run.result.out, folder.result.out);
        EXPECT_EQ(run.result.err, folder.result.err);
        expect_same_files(run.files, effect_waves(effect_count));
    }
}

TEST(DamagedSectors, ThatCannotBeMendedAreNamedAndLoseOnlyTheirSample) {
    struct Damage {
        const char* name;
        std::function<void(std::string&, std::size_t)> damage;
        const char* why;
    };
    const Damage damages[] = {
        {"too many bytes", [](std::string& raw, std::size_t at) { scatter(raw, 600, at); },
         "is damaged: its EDC fails, and its P and Q parity cannot mend it"},
        {"a dumper's mark",
         [](std::string& raw, std::size_t at) { raw.replace(at, 2048, 2048, '\x55'); },
         "was not read when the disc was dumped"},
    };
    const std::string path = disc_path(effect_files[damaged_number - 1].path);
    for (const SectorsCase& c : sector_cases) {
        for (const Damage& d : damages) {
            SCOPED_TRACE(std::string(c.kind) + ", " + d.name);
            DamagedImage image;
            damage_sector(image, c, 2, [&](std::string& raw) { d.damage(raw, c.data_offset); });
            const fs::path root = image.folder.path / kind_named(c.kind).root;
            const Outcome run = run_on_root(whole_category, root);
            EXPECT_EQ(run.result.out,
                      test::range_dialogue(effect_count) + "\nfile read error " + path + "\n");
            const std::string where =
                std::to_string(image.sector) + " (at " + time_in_file(image.sector) +
                (c.names_data_file ? std::string(" of ") + c.data_file : "") + ")";
            test::expect_explained(
                run.result.err,
                effects_progress(damaged_number - 1) + heading(damaged_number, path),
                {"cannot read " + std::string(effect_files[damaged_number - 1].path) + " in " +
                 shown_root(root) + ": sector " + where + " " + d.why +
                 "; rip the disc again, or read it in a drive"});
            expect_same_files(run.files, effect_waves(damaged_number - 1));
        }
    }
}

}  // namespace

namespace {

// An ECM image cut before its end marker, as an incomplete download leaves
// it: the root's line says what it is and what to do.
TEST(DamagedEcm, IsRefusedWithWhatToDo) {
    const fs::path made = image_root(Tree::whole, kind_named("EcmOfMode1_2352"));
    test::TempDir folder;
    const fs::path root = folder.path / "Game.bin.ecm";
    std::string bytes = test::read_file(made);
    bytes.resize(bytes.size() - 100);
    test::write_file(root, bytes);
    expect_unusable(root,
                    "is a damaged ECM image: its records do not hold together up to their end "
                    "marker, as an incomplete download or copy leaves it");
}

}  // namespace

namespace {

// What a player may name in place of the image: each is answered with what it
// is and what to do. Each file begins with the first bytes its format's
// description gives.
TEST(NotAnImage, ArchivesAndOtherContainersSayWhatToDo) {
    struct Case {
        const char* name;
        std::string first_bytes;
        std::string line;
    };
    const std::string unpack =
        "; unpack it, and set VXTRACT_DRIVE_Q to the .cue, .chd or .iso inside";
    const Case cases[] = {
        {"game.zip", std::string("PK\x03\x04\x14\0", 6), "is a ZIP archive" + unpack},
        {"game.7z", "7z\xBC\xAF\x27\x1C", "is a 7z archive" + unpack},
        {"game.rar", std::string("Rar!\x1A\x07\x01\0", 8), "is a RAR archive" + unpack},
        {"game.bin.gz", std::string("\x1F\x8B\x08\0", 4),
         "is a file compressed with gzip" + unpack},
        {"game.iso.xz",
         std::string("\xFD"
                     "7zXZ\0",
                     6),
         "is a file compressed with xz" + unpack},
        {"EBOOT.PBP", std::string("\0PBP\0\0\1\0", 8),
         "is a PSP's EBOOT.PBP, not an image of a CD that vxtract reads; set VXTRACT_DRIVE_Q to "
         "an image of the game's CD itself"},
        {"game.cso", "CISO",
         "is a compressed ISO (CSO), which vxtract does not read; decompress "
         "it to an ISO with a CSO tool, and set VXTRACT_DRIVE_Q to that ISO"},
    };
    const std::string first = disc_path(effect_files[0].path);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir folder;
        const fs::path root = folder.path / c.name;
        test::write_file(root, c.first_bytes + std::string(4000, '\x20'));
        const Outcome run = run_on_root(whole_category, root);
        EXPECT_EQ(run.result.out,
                  test::range_dialogue(effect_count) + "\nfile not found " + first + "\n");
        test::expect_explained(run.result.err, heading(1, first),
                               {"drive q: " + shown_root(root) + " " + c.line});
    }
}

}  // namespace

namespace {

// vxtract-whole-disc --check reads every sector once and tells the health of
// the image: sectors read and mended, each unreadable one with the samples
// whose bytes it holds, and a status of 0 for a whole image, 1 for one that
// is not, 2 for a source that cannot be checked.
TEST(CheckedDisc, TellsWhatWasMendedAndWhatCannotBeRead) {
    const SectorsCase& c = sector_cases[0];
    DamagedImage image;
    damage_sector(image, c, 1, [&](std::string& raw) { scatter(raw, 3, c.data_offset); });
    damage_sector(image, c, 2, [&](std::string& raw) { scatter(raw, 600, c.data_offset); });
    const std::uint64_t damaged = image.sector;
    const fs::path root = image.folder.path / kind_named(c.kind).root;
    const std::string iso = test::read_file(image.folder.path / "disc.iso");
    const std::uint64_t sectors = iso.size() / 2048;

    const test::RunResult run =
        test::run_whole_disc({"--check", host_path(root)}, image.folder.path,
                             test::vxtract_environment_for_root(image.folder.path));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, host_path(root) + ": " + std::to_string(sectors - 1) + " of " +
                           std::to_string(sectors) +
                           " sectors read, 1 of them mended by their parity\n"
                           "  sector " +
                           std::to_string(damaged) + " (sector " + std::to_string(damaged) +
                           " of the file, at " + time_in_file(damaged) +
                           " of Game.bin) is damaged: its EDC fails, and its P and Q parity "
                           "cannot mend it; it holds " +
                           effect_wave(damaged_number) +
                           "\n"
                           "the disc is not whole: rip it again, or read it in a drive\n");

    const fs::path whole = image_root(Tree::whole, kind_named(c.kind));
    const test::RunResult good =
        test::run_whole_disc({"--check", host_path(whole)}, image.folder.path,
                             test::vxtract_environment_for_root(image.folder.path));
    EXPECT_EQ(good.status, 0);
    EXPECT_TRUE(ends_with(good.out,
                          " sectors read, 0 of them mended by their parity\n"
                          "every sector of the disc reads; it is whole\n"))
        << good.out;

    const test::RunResult folder =
        test::run_whole_disc({"--check", host_path(tree_folder(Tree::whole))}, image.folder.path,
                             test::vxtract_environment_for_root(image.folder.path));
    EXPECT_EQ(folder.status, 2);
    EXPECT_NE(folder.err.find("is a folder: it has no sectors to check"), std::string::npos)
        << folder.err;
}

// An ECM's stored sectors are rebuilt from what they hold: a byte damaged
// inside one shows only in the EDC that ends the file, which --check reads.
TEST(CheckedDisc, SeesDamageInsideAnEcmThroughItsOwnEdc) {
    const fs::path made = image_root(Tree::whole, kind_named("EcmOfMode1_2352"));
    test::TempDir folder;
    const fs::path root = folder.path / "Game.bin.ecm";
    std::string bytes = test::read_file(made);
    const test::RunResult good = test::run_whole_disc(
        {"--check", host_path(made)}, folder.path, test::vxtract_environment_for_root(folder.path));
    EXPECT_EQ(good.status, 0) << good.out << good.err;
    EXPECT_NE(good.out.find("the ECM file's own EDC matches what it holds\n"), std::string::npos)
        << good.out;
    // A byte of the first stored sector's data, after the magic, the record
    // header and the three bytes of its address.
    bytes[4 + 3 + 3 + 1000] = static_cast<char>(bytes[4 + 3 + 3 + 1000] ^ 0x11);
    test::write_file(root, bytes);
    const test::RunResult bad = test::run_whole_disc(
        {"--check", host_path(root)}, folder.path, test::vxtract_environment_for_root(folder.path));
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.out.find("the ECM file's own EDC does not match what it holds"),
              std::string::npos)
        << bad.out;
}

}  // namespace

namespace {

// A playlist of a set's three discs, as emulators take it, whose second
// holds the game: read as the same disc from its folder.
TEST(Playlist, FirstEntryThatHoldsTheDiscIsRead) {
    test::TempDir folder;
    const fs::path made = image_folder(Tree::whole, kind_named("Mode1_2352Cue"));
    fs::create_directory(folder.path / "discs");
    fs::copy(made / "Game.bin", folder.path / "discs" / "Game (Disc 2).bin");
    test::write_file(folder.path / "discs" / "Game (Disc 2).cue",
                     "FILE \"Game (Disc 2).bin\" BINARY\n  TRACK 01 MODE1/2352\n"
                     "    INDEX 01 00:00:00\n");
    test::write_file(folder.path / "discs" / "Game (Disc 1).iso", sample_bytes("other", 100000));
    const fs::path playlist = folder.path / "Game.m3u";
    test::write_file(playlist,
                     "#EXTM3U\r\ndiscs/Game (Disc 1).iso\r\ndiscs/Game (Disc 2).cue\r\n"
                     "discs/Game (Disc 3).chd\r\n");
    for (const char* input : inputs) {
        SCOPED_TRACE(input);
        const Outcome run = run_on_root(input, playlist);
        const Outcome from_folder = run_on_folder(input, tree_folder(Tree::whole));
        EXPECT_EQ(run.result.out, from_folder.result.out);
        expect_same_files(run.files, from_folder.files);
    }
}

TEST(Playlist, WhoseEntriesHoldNoDiscSaysWhatEachWas) {
    test::TempDir folder;
    test::write_file(folder.path / "Game (Disc 1).iso", sample_bytes("other", 100000));
    const fs::path playlist = folder.path / "Game.m3u";
    test::write_file(playlist, "Game (Disc 1).iso\nGame (Disc 2).chd\n");
    expect_unusable(playlist,
                    "is a playlist none of whose discs holds the disc's folders: Game (Disc 1).iso "
                    "is neither a folder, a disc image nor a CUE sheet; Game (Disc 2).chd does not "
                    "exist");
}

// The folder that holds the image, named in place of the image.
TEST(FolderOfImages, NamesTheImagesItHolds) {
    test::TempDir folder;
    test::write_file(folder.path / "Game (Japan).chd", "x");
    test::write_file(folder.path / "Game (Japan).cue", "x");
    test::write_file(folder.path / "notes.txt", "x");
    const std::string first = disc_path(effect_files[0].path);
    const Outcome run = run_on_root(whole_category, folder.path);
    test::expect_explained(
        run.result.err, heading(1, first),
        {"drive q: " + shown_root(folder.path) +
         " holds none of the disc's folders (VX00_PCM ... END_PCM), but images: Game "
         "(Japan).chd, Game (Japan).cue; set VXTRACT_DRIVE_Q to the image of the game's disc "
         "itself"});
}

}  // namespace

namespace {

// chdman keeps a sector that fails its checks as it stands, so a CHD of a
// damaged BIN holds the same damage: its frames are checked and mended as the
// BIN's sectors are.
TEST(DamagedSectors, InACHDOfADamagedBinAreMendedOrNamed) {
    const SectorsCase& c = sector_cases[0];
    DamagedImage image;
    damage_sector(image, c, 2, [&](std::string& raw) { scatter(raw, 600, c.data_offset); });
    const std::uint64_t damaged = image.sector;
    // Three bytes of a sector of the first sample, which its parity mends.
    const fs::path data = image.folder.path / c.data_file;
    std::string bytes = test::read_file(data);
    const std::uint64_t first =
        start_sector(image.folder.path / "disc.iso", effect_files[0].path) + 1;
    for (std::size_t at : {100, 900, 1500}) {
        bytes[first * c.stride + c.data_offset + at] ^= 0x5A;
    }
    test::write_file(data, bytes);
    const test::RunResult made = test::run_program(
        "chdman", {"createcd", "-i", "Game.cue", "-o", "Game.chd"}, "", image.folder.path);
    ASSERT_EQ(made.status, 0) << made.err;

    const fs::path root = image.folder.path / "Game.chd";
    const Outcome run = run_on_root(whole_category, root);
    const std::string path = disc_path(effect_files[damaged_number - 1].path);
    EXPECT_EQ(run.result.out,
              test::range_dialogue(effect_count) + "\nfile read error " + path + "\n");
    test::expect_explained(
        run.result.err, effects_progress(damaged_number - 1) + heading(damaged_number, path),
        {"cannot read " + std::string(effect_files[damaged_number - 1].path) + " in " +
         shown_root(root) + ": sector " + std::to_string(damaged) + " (at " +
         time_in_file(damaged) +
         ") is damaged: its EDC fails, and its P and Q parity cannot mend it; rip the disc "
         "again, or read it in a drive"});
    expect_same_files(run.files, effect_waves(damaged_number - 1));

    // The check of the whole CHD names the sector, and the SHA-1 of its data,
    // which chdman took of the damaged sectors as they stood, holds.
    const test::RunResult checked =
        test::run_whole_disc({"--check", host_path(root)}, image.folder.path,
                             test::vxtract_environment_for_root(image.folder.path));
    EXPECT_EQ(checked.status, 1);
    EXPECT_NE(checked.out.find("  sector " + std::to_string(damaged) + " (sector " +
                               std::to_string(damaged) + " of the file, at " +
                               time_in_file(damaged) + ") is damaged"),
              std::string::npos)
        << checked.out;
    EXPECT_NE(checked.out.find("the CHD file's own SHA-1 of its data matches what it holds\n"),
              std::string::npos)
        << checked.out;
}

}  // namespace
