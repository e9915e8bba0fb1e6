// The built program with drive Q naming a disc image: ISO 9660 images that
// xorriso writes of a small disc, BIN/CUE and raw images that make_raw_image
// writes of such an ISO, CloneCD, Alcohol and Nero images around those, CUE
// sheets as other machines write them, paths of any characters and length,
// and roots that are no disc at all. A run over an
// image must agree byte for byte with a run over the same files in a folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/plain_text.h"
#include "tests/descriptor_files.h"
#include "tests/image/chd_fixture.h"
#include "tests/support.h"
#include "tests/texts.h"

namespace {

namespace fs = std::filesystem;
using test::RunResult;

struct TreeFile {
    const char* path;  // below the disc's root
    std::size_t size;
};

// Category 10, number by number: its eleven files lie in four directories.
// The sizes straddle the 51200-byte progress step; one is odd, one empty.
constexpr TreeFile effect_files[] = {
    {"VX04_PCM/0F00.MUS", 102400}, {"VX04_PCM/0F01.MUS", 51199}, {"VX00_PCM/0F02.MUS", 0},
    {"VX03_PCM/0F03.MUS", 51200},  {"VX03_PCM/0F04.MUS", 51201}, {"VX04_PCM/0F05.MUS", 1001},
    {"VX04_PCM/0F06.MUS", 180000}, {"VX04_PCM/0F07.MUS", 2048},  {"VX04_PCM/0F08.MUS", 2},
    {"VX06_PCM/0AFE.MUS", 60000},  {"VX06_PCM/0AFF.MUS", 4097},
};
// Category 13's voices 1..9, at the disc's root.
constexpr TreeFile bonus_files[] = {
    {"0F80.MUS", 102401}, {"0F81.MUS", 3000},  {"0F82.MUS", 51200},
    {"0F83.MUS", 777},    {"0F84.MUS", 25600}, {"0F85.MUS", 4096},
    {"0F86.MUS", 1},      {"0F87.MUS", 70000}, {"0F88.MUS", 7},
};
constexpr int effect_count = 11;

// The disc file that the tree without a file lacks: category 10's number 6.
constexpr int missing_number = 6;

// Bytes that differ from file to file and from sector to sector, so that data
// read from the wrong file or the wrong sector shows.
std::string sample_bytes(std::string_view path, std::size_t size) {
    std::size_t seed = std::hash<std::string_view>{}(path) % 1000003;
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>(((i + seed) * 131 + (i + seed) / 2039) & 0xFF);
    }
    return bytes;
}

std::string content_of(const TreeFile& file) {
    return sample_bytes(file.path, file.size);
}

std::string disc_path(std::string_view relative) {
    std::string path = "q:\\" + std::string(relative);
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

std::string three_digits(int number) {
    std::string digits = std::to_string(number);
    return std::string(3 - digits.size(), '0') + digits;
}

std::string effect_wave(int number) {
    return "effect_" + three_digits(number) + ".wav";
}

// Standard error of category 10's numbers 1..last, each written completely.
std::string effects_progress(int last) {
    std::string progress;
    for (int number = 1; number <= last; ++number) {
        const TreeFile& file = effect_files[number - 1];
        progress += test::sample_progress(number, disc_path(file.path), effect_wave(number),
                                          static_cast<std::int64_t>(file.size));
    }
    return progress;
}

std::string heading(int number, const std::string& path) {
    return "\n-- No." + std::to_string(number) + " -- file name = " + path + "\ncheckig size .";
}

std::vector<std::string> words(const std::string& text) {
    std::istringstream stream(text);
    std::vector<std::string> all;
    for (std::string word; stream >> word;) {
        all.push_back(word);
    }
    return all;
}

// Runs a tool that makes the fixtures, in `folder`; a failure ends the test.
void make(const std::string& program, const std::vector<std::string>& arguments,
          const fs::path& folder) {
    RunResult made = test::run_program(program, arguments, "", folder);
    if (made.status != 0) {
        throw std::runtime_error(program + " failed in " + folder.string() + ":\n" + made.err);
    }
}

// The trees and images of this test program, made once when first wanted and
// removed when it ends.
const fs::path& scratch() {
    static const test::TempDir folder;
    return folder.path;
}

enum class Tree { whole, without_one_file };

const fs::path& tree_folder(Tree tree) {
    static std::map<Tree, fs::path> made;
    auto known = made.find(tree);
    if (known == made.end()) {
        fs::path folder = scratch() / (tree == Tree::whole ? "whole" : "without_one_file") / "tree";
        for (int number = 1; number <= effect_count; ++number) {
            if (tree == Tree::whole || number != missing_number) {
                const TreeFile& file = effect_files[number - 1];
                test::write_file(folder / file.path, content_of(file));
            }
        }
        for (const TreeFile& file : bonus_files) {
            test::write_file(folder / file.path, content_of(file));
        }
        known = made.emplace(tree, folder).first;
    }
    return known->second;
}

// The CUE sheet beside an image: make_raw_image's as it wrote it, or that one
// in upper case so that its FILE names differ in case from the files on disk,
// or a MODE1/2048 sheet of the ISO itself; or the raw image of make_raw_image
// turned into a CloneCD image (Game.ccd beside GAME.IMG, in another case),
// an Alcohol one (Game.mds beside Game.mdf) or a Nero one (Game.nrg).
enum class Sheet { as_made, upper_case, of_the_iso, clonecd, alcohol, nero };

// An image of the tree: xorriso's ISO ("disc.iso"), then make_raw_image's
// sectors of it ("Game.bin"), when it has options.
struct ImageKind {
    const char* name;
    const char* xorriso_options;
    const char* raw_options;  // none for the ISO itself
    Sheet sheet;
    const char* root;  // what drive Q names, beside the images
    // For a CHD that chdman makes of the sheet (Game.chd), its options.
    const char* chdman_options;
};

constexpr ImageKind image_kinds[] = {
    {"PlainIso", "--norock", nullptr, Sheet::as_made, "disc.iso", nullptr},
    {"JolietIso", "-J --norock", nullptr, Sheet::as_made, "disc.iso", nullptr},
    {"RockRidgeIso", "-R", nullptr, Sheet::as_made, "disc.iso", nullptr},
    {"Mode1_2048Cue", "-J -R", nullptr, Sheet::of_the_iso, "Game.cue", nullptr},
    {"Mode1_2352Cue", "-J -R", "--mode1 --cue Game.cue", Sheet::as_made, "Game.cue", nullptr},
    {"Mode2Form1Cue", "-J -R", "--form1 --cue Game.cue", Sheet::as_made, "Game.cue", nullptr},
    {"AudioTrackInTheDataFile", "-J -R", "--cue Game.cue --audio-track-seconds 2", Sheet::as_made,
     "Game.cue", nullptr},
    {"FilePerTrackNamedInOtherCase", "-J -R",
     "--form1 --cue Game.cue --audio-track-seconds 2 --split-tracks", Sheet::upper_case, "Game.cue",
     nullptr},
    {"Subchannel2448Cue", "-J -R", "--subchannel --cue Game.cue", Sheet::as_made, "Game.cue",
     nullptr},
    {"RawMode1WithoutCue", "-J -R", "--mode1", Sheet::as_made, "Game.bin", nullptr},
    {"RawForm1SubchannelWithoutCue", "-J -R", "--form1 --subchannel", Sheet::as_made, "Game.bin",
     nullptr},
    {"CloneCdMode1", "-J -R", "--mode1", Sheet::clonecd, "Game.ccd", nullptr},
    {"CloneCdForm1Subchannel", "-J -R", "--form1 --subchannel", Sheet::clonecd, "Game.ccd",
     nullptr},
    {"AlcoholMode1", "-J -R", "--mode1", Sheet::alcohol, "Game.mds", nullptr},
    {"AlcoholForm1Subchannel", "-J -R", "--form1 --subchannel", Sheet::alcohol, "Game.mds",
     nullptr},
    {"NeroMode1", "-J -R", "--mode1", Sheet::nero, "Game.nrg", nullptr},
    {"NeroForm1Subchannel", "-J -R", "--form1 --subchannel", Sheet::nero, "Game.nrg", nullptr},
    // chdman's CHDs of the BIN/CUE: its own choice of codecs for raw sectors,
    // FLAC forced for the 2048-byte sectors of the ISO, and a form 1 track
    // before an audio track.
    {"ChdOfMode1_2352", "-J -R", "--mode1 --cue Game.cue", Sheet::as_made, "Game.chd", ""},
    {"ChdOfTheIsoInFlac", "-J -R", nullptr, Sheet::of_the_iso, "Game.chd", "-c cdfl"},
    {"ChdOfForm1AndAudio", "-J -R", "--form1 --cue Game.cue --audio-track-seconds 2",
     Sheet::as_made, "Game.chd", "-c cdzl,cdlz"},
};

// A case's kind shows by its name.
void PrintTo(const ImageKind& kind, std::ostream* stream) {
    *stream << kind.name;
}

const ImageKind& kind_named(std::string_view name) {
    for (const ImageKind& kind : image_kinds) {
        if (kind.name == name) {
            return kind;
        }
    }
    throw std::logic_error("no image kind " + std::string(name));
}

// The descriptor of another ripping program for make_raw_image's Game.bin.
void write_descriptor(const fs::path& folder, const ImageKind& kind) {
    const std::string options = kind.raw_options;
    const bool form1 = options.find("--form1") != std::string::npos;
    const std::uint16_t stride = options.find("--subchannel") != std::string::npos ? 2448 : 2352;
    const fs::path bin = folder / "Game.bin";
    const std::string track = test::read_file(bin);
    const auto sectors = static_cast<std::uint32_t>(track.size() / stride);
    fs::remove(bin);
    if (kind.sheet == Sheet::clonecd) {
        test::write_file(folder / "GAME.IMG", track);
        test::write_file(folder / "Game.ccd", test::clonecd_descriptor(form1 ? 2 : 1, sectors));
    } else if (kind.sheet == Sheet::alcohol) {
        test::write_file(folder / "Game.mdf", track);
        test::write_file(folder / "Game.mds",
                         test::alcohol_descriptor(form1 ? 0xEC : 0xAA, stride, 0, sectors));
    } else {
        test::write_file(folder / "Game.nrg",
                         test::nero_image(track, stride, test::NeroChunks::dao_v2));
    }
}

void write_sheet(const fs::path& folder, const ImageKind& kind) {
    const Sheet sheet = kind.sheet;
    if (sheet == Sheet::clonecd || sheet == Sheet::alcohol || sheet == Sheet::nero) {
        write_descriptor(folder, kind);
        return;
    }
    fs::path path = folder / "Game.cue";
    if (sheet == Sheet::of_the_iso) {
        test::write_file(path,
                         "FILE \"disc.iso\" BINARY\r\n  TRACK 01 MODE1/2048\r\n"
                         "    INDEX 01 00:00:00\r\n");
    } else if (sheet == Sheet::upper_case) {
        std::string text = test::read_file(path);
        std::transform(text.begin(), text.end(), text.begin(), [](char c) {
            return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        });
        test::write_file(path, text);
    }
}

// The image's folder; the image is made at the first call.
fs::path image_folder(Tree tree, const ImageKind& kind) {
    fs::path folder = tree_folder(tree).parent_path() / kind.name;
    if (!fs::exists(folder / kind.root)) {
        fs::create_directories(folder);
        std::vector<std::string> arguments{"-as", "mkisofs", "-quiet"};
        for (const std::string& option : words(kind.xorriso_options)) {
            arguments.push_back(option);
        }
        arguments.insert(arguments.end(), {"-o", "disc.iso", tree_folder(tree).string() + "/"});
        make("xorriso", arguments, folder);
        if (kind.raw_options != nullptr) {
            arguments = {"disc.iso", "Game.bin"};
            for (const std::string& option : words(kind.raw_options)) {
                arguments.push_back(option);
            }
            make(MAKE_RAW_IMAGE, arguments, folder);
        }
        write_sheet(folder, kind);
        if (kind.chdman_options != nullptr) {
            arguments = {"createcd", "-i", "Game.cue", "-o", "Game.chd"};
            for (const std::string& option : words(kind.chdman_options)) {
                arguments.push_back(option);
            }
            make("chdman", arguments, folder);
        }
    }
    return folder;
}

fs::path image_root(Tree tree, const ImageKind& kind) {
    return image_folder(tree, kind) / kind.root;
}

// The root as the program names it in its drive line.
std::string shown_root(const fs::path& root) {
    return *test::vxtract_environment_for_root(root).at("VXTRACT_DRIVE_Q");
}

// A run and the files it left in its fresh current directory.
struct Outcome {
    RunResult result;
    std::map<std::string, std::string> files;
};

std::map<std::string, std::string> files_in(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const std::string& name : test::folder_entries(folder)) {
        files[name] = test::read_file(folder / name);
    }
    return files;
}

Outcome run_on_root(const std::string& input, const fs::path& root) {
    test::TempDir work;
    RunResult result = test::run_vxtract_on_root(input, work.path, root);
    return {result, files_in(work.path)};
}

Outcome run_on_folder(const std::string& input, const fs::path& disc) {
    test::TempDir work;
    RunResult result = test::run_vxtract(input, work.path, disc);
    return {result, files_in(work.path)};
}

std::vector<std::string> names_of(const std::map<std::string, std::string>& files) {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : files) {
        names.push_back(name);
    }
    return names;
}

// Large files compare by size and first differing byte, not by a dump.
void expect_same_bytes(const std::string& got, const std::string& expected,
                       const std::string& what) {
    if (got == expected) {
        return;
    }
    std::size_t at = 0;
    while (at < got.size() && at < expected.size() && got[at] == expected[at]) {
        ++at;
    }
    ADD_FAILURE() << what << ": " << got.size() << " bytes where " << expected.size()
                  << " were expected, the first difference at byte " << at;
}

void expect_same_files(const std::map<std::string, std::string>& got,
                       const std::map<std::string, std::string>& expected) {
    ASSERT_EQ(names_of(got), names_of(expected));
    for (const auto& [name, bytes] : expected) {
        expect_same_bytes(got.at(name), bytes, name);
    }
}

// The same input over the image and over the folder of its tree.
Outcome expect_as_from_the_folder(const std::string& input, Tree tree, const ImageKind& kind) {
    Outcome image = run_on_root(input, image_root(tree, kind));
    Outcome folder = run_on_folder(input, tree_folder(tree));
    EXPECT_EQ(image.result.out, folder.result.out);
    EXPECT_EQ(image.result.err, folder.result.err);
    EXPECT_EQ(image.result.status, folder.result.status);
    expect_same_files(image.files, folder.files);
    return image;
}

// The WAVE files of category 10's numbers 1..last, from the tree's bytes.
std::map<std::string, std::string> effect_waves(int last) {
    std::map<std::string, std::string> waves;
    for (int number = 1; number <= last; ++number) {
        waves[effect_wave(number)] = test::wave_bytes(content_of(effect_files[number - 1]));
    }
    return waves;
}

class DiscImage : public testing::TestWithParam<ImageKind> {};

TEST_P(DiscImage, WholeCategoryAsFromTheFolder) {
    Outcome image = expect_as_from_the_folder("q\n10\n1\n11\n", Tree::whole, GetParam());
    EXPECT_EQ(image.result.out, test::range_dialogue(effect_count));
    EXPECT_EQ(image.result.err, effects_progress(effect_count));
    EXPECT_EQ(image.result.status, 1);
    expect_same_files(image.files, effect_waves(effect_count));
}

TEST_P(DiscImage, BonusVoicesAtTheRootAsFromTheFolder) {
    for (int character : {1, 5, 9}) {
        SCOPED_TRACE(testing::Message() << "character " << character);
        const TreeFile& file = bonus_files[character - 1];
        const std::string name = "omake_" + three_digits(character) + ".wav";
        Outcome image = expect_as_from_the_folder("q\n13\n" + std::to_string(character) + "\n",
                                                  Tree::whole, GetParam());
        EXPECT_EQ(image.result.out,
                  test::drive_prompt + test::category_menu + test::bonus_menu + "? ");
        EXPECT_EQ(image.result.err, test::sample_progress(character, disc_path(file.path), name,
                                                          static_cast<std::int64_t>(file.size)));
        EXPECT_EQ(image.result.status, 1);
        expect_same_files(image.files, {{name, test::wave_bytes(content_of(file))}});
    }
}

// A file the image lacks is not found, as in a folder: the drive itself is
// fine, so the line that follows says where the file was looked for.
TEST_P(DiscImage, FileMissingMidRangeKeepsTheEarlierFiles) {
    const std::string input = "q\n10\n1\n11\n";
    const fs::path root = image_root(Tree::without_one_file, GetParam());
    const fs::path disc = tree_folder(Tree::without_one_file);
    const TreeFile& file = effect_files[missing_number - 1];
    const std::string missing = disc_path(file.path);
    const Outcome image = run_on_root(input, root);
    const Outcome folder = run_on_folder(input, disc);
    const std::pair<const Outcome*, std::string> runs[] = {
        {&image, shown_root(root)}, {&folder, test::under_wine() ? "q:\\" : disc.string()}};
    for (const auto& [run, shown] : runs) {
        EXPECT_EQ(run->result.out,
                  test::range_dialogue(effect_count) + "\nfile not found " + missing + "\n");
        test::expect_explained(
            run->result.err,
            effects_progress(missing_number - 1) + heading(missing_number, missing),
            {std::string(file.path) + " is not in " + shown});
        EXPECT_EQ(run->result.status, 1);
        expect_same_files(run->files, effect_waves(missing_number - 1));
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, DiscImage, testing::ValuesIn(image_kinds),
                         [](const testing::TestParamInfo<ImageKind>& info) {
                             return std::string(info.param.name);
                         });

// A root that is no usable disc: the first disc path is not found, and one line
// on standard error names the root, what is wrong with it and how to map the
// letter.
void expect_unusable(const fs::path& root, const std::string& what) {
    const std::string first = disc_path(effect_files[0].path);
    Outcome run = run_on_root("q\n10\n1\n11\n", root);
    EXPECT_EQ(run.result.out,
              test::range_dialogue(effect_count) + "\nfile not found " + first + "\n");
    test::expect_explained(run.result.err, heading(1, first),
                           {"drive q: " + shown_root(root) + " " + what +
                            "; set VXTRACT_DRIVE_Q to the disc's folder, image or device"});
    EXPECT_EQ(run.result.status, 1);
    EXPECT_TRUE(run.files.empty());
}

TEST(DiscImageRoot, UnusableRootIsNamedAfterTheNotFoundMessage) {
    const std::string iso = test::read_file(image_root(Tree::whole, kind_named("PlainIso")));
    const std::string mode1_sheet =
        "FILE \"Game.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n";
    struct Case {
        const char* name;
        const char* root;                  // in a fresh folder, or an absolute path
        std::optional<std::string> bytes;  // none: nothing is written there
        std::optional<std::string> data;   // of the data file beside it
        std::string what;
        const char* data_name = "Game.bin";
    };
    const std::string clonecd = test::clonecd_descriptor(1, 100);
    std::string damaged_alcohol = test::alcohol_descriptor(0xAA, 2352, 0, 100);
    damaged_alcohol.resize(100);  // inside its session block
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
        test::TempDir folder;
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
    const TreeFile& file = effect_files[missing_number - 1];
    const std::string missing = disc_path(file.path);
    for (const char* kind : {"RockRidgeIso", "Mode1_2352Cue"}) {
        SCOPED_TRACE(kind);
        const fs::path root = image_root(Tree::without_one_file, kind_named(kind));
        Outcome run = run_on_root("q\n10\n6\n7\n", root);
        EXPECT_EQ(run.result.out,
                  test::range_dialogue(effect_count) + "\nfile not found " + missing + "\n");
        test::expect_explained(run.result.err, heading(missing_number, missing),
                               {std::string(file.path) + " is not in " + shown_root(root)});
        EXPECT_EQ(run.result.status, 1);
        EXPECT_TRUE(run.files.empty());
    }
}

// A name from a sheet is shown with its control characters as "?", so that
// it cannot act on the terminal: DEL and a C1 control written in UTF-8.
TEST(DiscImageRoot, ControlCharactersOfASheetsNameAreNotShown) {
    const std::string first = disc_path(effect_files[0].path);
    test::TempDir folder;
    const fs::path root = folder.path / "Game.cue";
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
        for (const char* file : c.files) {
            test::write_file(folder.path / "tree" / file, "x");
        }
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

// Where a file's data lies in the ISO, as xorriso reads it back.
std::uint64_t start_sector(const fs::path& iso, const std::string& path) {
    RunResult report = test::run_program(
        "xorriso", {"-indev", iso.string(), "-find", "/" + path, "-exec", "report_lba"}, "",
        iso.parent_path());
    // File data lba:  0 ,       34 ,       88 ,   180000 , '/VX04_PCM/0F06.MUS'
    std::string line = report.out.substr(report.out.find("File data lba:"));
    std::istringstream fields(line.substr(line.find(',') + 1));
    std::uint64_t sector = 0;
    if (!(fields >> sector)) {
        throw std::runtime_error("no start of " + path + " in:\n" + report.out);
    }
    return sector;
}

// An image that ends inside a file's data: the probe meets a read error and
// never shows a size.
TEST(DiscImageDamage, ImageCutInsideAFileIsAReadError) {
    struct Case {
        const char* kind;
        const char* data_file;    // the file that is cut
        std::uint64_t stride;     // of its sectors
        std::uint64_t sectors;    // of the sample file left whole
        std::uint64_t and_bytes;  // of the raw sector after them
        const char* probe_dots;
        std::uint64_t reached;  // user bytes before the cut: the whole sectors and
                                // what of the next one follows its header
    };
    const Case cases[] = {
        {"RockRidgeIso", "disc.iso", 2048, 40, 0, ".", 40 * 2048},
        {"Mode1_2352Cue", "Game.bin", 2352, 40, 1000, ".", 40 * 2048 + 1000 - 16},
        {"Subchannel2448Cue", "Game.bin", 2448, 0, 0, "", 0},
        {"RawForm1SubchannelWithoutCue", "Game.bin", 2448, 20, 2000, "", 20 * 2048 + 2000 - 24},
    };
    const int number = 7;  // 180000 bytes, 88 sectors
    const TreeFile& file = effect_files[number - 1];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const ImageKind& kind = kind_named(c.kind);
        const fs::path made = image_folder(Tree::whole, kind);
        test::TempDir folder;
        for (const auto& entry : fs::directory_iterator(made)) {
            fs::copy(entry.path(), folder.path / entry.path().filename());
        }
        std::uint64_t sector = start_sector(folder.path / "disc.iso", file.path);
        fs::resize_file(folder.path / c.data_file, (sector + c.sectors) * c.stride + c.and_bytes);

        Outcome run = run_on_root("q\n10\n7\n7\n", folder.path / kind.root);
        const std::string path = disc_path(file.path);
        EXPECT_EQ(run.result.out,
                  test::range_dialogue(effect_count) + "\nfile read error " + path + "\n");
        test::expect_explained(
            run.result.err, heading(number, path) + c.probe_dots,
            {std::string(file.path) + " in " + shown_root(folder.path / kind.root) +
             " ended after " + std::to_string(c.reached) + " of " + std::to_string(file.size) +
             " bytes"});
        EXPECT_EQ(run.result.status, 1);
        EXPECT_TRUE(run.files.empty());
    }
}

// A user's folders are named in any characters: Japanese, accented letters,
// an emoji.
const std::string unusual_name = "ゲーム ü 🎮";

// The host path as the program gets it: the Linux path, or under Wine its
// Windows path (Z:\...).
std::string host_path(const fs::path& path) {
    return shown_root(path);
}

// The locales a run over non-ASCII paths and sheets is tried in. Wine maps
// non-ASCII Unix names only under a UTF-8 locale, and its ANSI code page is
// 1252 under C.UTF-8 but 932 under ja_JP.UTF-8, which this machine may not
// have: it is made once into the scratch folder with localedef.
struct Locale {
    const char* name;
    bool made_here;
};
constexpr Locale locales[] = {{"C.UTF-8", false}, {"ja_JP.UTF-8", true}};

std::optional<fs::path> made_locales() {
    static const std::optional<fs::path> folder = []() -> std::optional<fs::path> {
        const fs::path made = scratch() / "locales";
        fs::create_directories(made);
        RunResult result = test::run_program(
            "localedef", {"-i", "ja_JP", "-f", "UTF-8", (made / "ja_JP.UTF-8").string()}, "", made);
        if (!fs::exists(made / "ja_JP.UTF-8")) {
            ADD_FAILURE() << "localedef could not make ja_JP.UTF-8 (Debian's locales):\n"
                          << result.err;
            return std::nullopt;
        }
        return made;
    }();
    return folder;
}

test::Environment environment_in(const Locale& locale, const fs::path& root) {
    test::Environment environment = test::vxtract_environment_for_root(root);
    environment["LC_ALL"] = locale.name;
    if (locale.made_here) {
        if (std::optional<fs::path> folder = made_locales()) {
            environment["LOCPATH"] = folder->string();
        }
    }
    return environment;
}

Outcome run_in(const std::string& input, const test::Environment& environment,
               const fs::path& work) {
    RunResult result = test::run_vxtract_in(input, work, environment);
    return {result, files_in(work)};
}

// The same input over a root in a locale, and over the tree's folder.
void expect_root_as_the_folder(const std::string& input, const fs::path& root,
                               const Locale& locale) {
    test::TempDir work;
    Outcome image = run_in(input, environment_in(locale, root), work.path);
    Outcome folder = run_on_folder(input, tree_folder(Tree::whole));
    EXPECT_EQ(image.result.out, folder.result.out);
    EXPECT_EQ(image.result.err, folder.result.err);
    EXPECT_EQ(image.result.status, folder.result.status);
    expect_same_files(image.files, folder.files);
}

// Category 10 whole, and bonus voice 1 at the disc's root.
const char* const inputs[] = {"q\n10\n1\n11\n", "q\n13\n1\n"};

// Sheets as other machines and programs write them, each beside the data
// file it means, whose name is not the one the sheet writes.
TEST(DiscImageSheet, SheetsFromAnywhereFindTheirDataFile) {
    const fs::path made = image_folder(Tree::whole, kind_named("Mode1_2352Cue"));
    const std::string track = test::read_file(made / "Game.bin");
    const std::string japanese = "ゲーム (Track 1).bin";
    const std::string body = "  TRACK 01 MODE1/2352\r\n    INDEX 01 00:00:00\r\n";
    struct Case {
        const char* name;
        std::string data_file;  // below the case's folder
        std::string sheet;      // its bytes; %s in a FILE line stands for the data file's host path
    };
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
        if (const std::size_t at = sheet.find("%s"); at != std::string::npos) {
            sheet.replace(at, 2, host_path(data));
        }
        const fs::path root = folder.path / "sheet" / "Game.cue";
        test::write_file(root, sheet);
        if (c.data_file.find('/') == std::string::npos) {
            fs::rename(data, root.parent_path() / fs::u8path(c.data_file));
        }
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
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(folder.path / "folder.bin");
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
        fs::copy(image_root(Tree::whole, image), root);
        const std::string data = starts_with(kind, "Clone") ? "Game.img" : "Game.mdf";
        expect_unusable(root, "is an image descriptor whose data file " + data + " does not exist");
    }
}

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

// A CHD that cannot be read as it stands: the line says what it is and what to
// do, whatever the run asks of it.
TEST(DiscImageChd, ChdThatCannotBeReadSaysWhatToDo) {
    const std::string made =
        test::read_file(image_root(Tree::whole, kind_named("ChdOfMode1_2352")));
    const std::string first = disc_path(effect_files[0].path);
    const std::string set = "set VXTRACT_DRIVE_Q to the disc's folder, image or device";
    struct Case {
        const char* name;
        std::size_t offset;  // of the header's bytes changed
        std::string bytes;
        std::string what;
    };
    const Case cases[] = {
        // The version, big-endian at 12.
        {"a version 4 file", 12, std::string("\0\0\0\4", 4),
         "is a CHD of an older version (3 or 4); make a version 5 file of it with chdman copy, "
         "and set VXTRACT_DRIVE_Q to that file"},
        {"a version 6 file", 12, std::string("\0\0\0\6", 4),
         "is a CHD of a version after 5, which vxtract does not read; " + set},
        // The parent's SHA-1 at 104, all zero without one.
        {"a file of a parent's differences", 104, "parent's SHA-1 here.",
         "holds only its differences from a parent CHD; merge the two with chdman copy and its -ip "
         "option, and set VXTRACT_DRIVE_Q to the merged file"},
        // The first codec, at 16.
        {"a codec of another kind", 16, "abcd",
         "is a CHD compressed in a way that vxtract does not know; chdman copy makes one that it "
         "reads: set VXTRACT_DRIVE_Q to that file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir folder;
        std::string bytes = made;
        bytes.replace(c.offset, c.bytes.size(), c.bytes);
        const fs::path root = folder.path / "Game.chd";
        test::write_file(root, bytes);
        Outcome run = run_on_root("q\n10\n1\n11\n", root);
        EXPECT_EQ(run.result.out,
                  test::range_dialogue(effect_count) + "\nfile not found " + first + "\n");
        test::expect_explained(run.result.err, heading(1, first),
                               {"drive q: " + shown_root(root) + " " + c.what});
        EXPECT_TRUE(run.files.empty());
    }
}

image_test::Bytes bytes_of(const std::string& text) {
    return {text.begin(), text.end()};
}

// A hunk whose bytes do not match its CRC is a read error of the sample that
// lies in it, and the line names the hunk; the samples before it are whole.
TEST(DiscImageChd, DamagedHunkIsAReadErrorThatNamesIt) {
    const ImageKind& kind = kind_named("Mode1_2352Cue");
    const fs::path made = image_folder(Tree::whole, kind);
    const int number = 7;  // 180000 bytes
    const TreeFile& file = effect_files[number - 1];
    const std::uint64_t sector = start_sector(made / "disc.iso", file.path);
    constexpr std::uint32_t hunk_frames = 8;
    const std::uint32_t damaged = static_cast<std::uint32_t>((sector + 30) / hunk_frames);
    image_test::TestChd chd{
        image_test::TestCodec::zstd,
        "MODE1_RAW",
        image_test::frames_of_sectors(bytes_of(test::read_file(made / "Game.bin"))),
        hunk_frames,
        {{damaged, {image_test::TestHunk::Kind::wrong_crc, 0}}}};
    test::TempDir folder;
    const fs::path root = folder.path / "Game.chd";
    const image_test::Bytes written = image_test::write_test_chd(chd);
    test::write_file(root, std::string(written.begin(), written.end()));

    Outcome run = run_on_root("q\n10\n6\n7\n", root);
    const std::string path = disc_path(file.path);
    EXPECT_EQ(run.result.out,
              test::range_dialogue(effect_count) + "\nfile read error " + path + "\n");
    const std::string start = "\ncannot read " + std::string(file.path) + " in " +
                              shown_root(root) + ": hunk " + std::to_string(damaged) + " (frame ";
    const std::size_t line = run.result.err.rfind(start);
    ASSERT_NE(line, std::string::npos) << run.result.err;
    EXPECT_TRUE(ends_with(run.result.err, ") is damaged: it does not match its CRC\n"))
        << run.result.err;
    expect_same_files(run.files, {{effect_wave(6), test::wave_bytes(content_of(effect_files[5]))}});
}

}  // namespace
