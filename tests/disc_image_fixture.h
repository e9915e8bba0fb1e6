// The fixtures of the end-to-end tests over disc images: a small disc's tree
// of sample files, the images of it that xorriso, make_raw_image, the
// descriptor writers and chdman make (each kind one row of image_kinds), and
// runs of the built program over an image and over the tree's folder, which
// must agree byte for byte.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tests/image/chd_fixture.h"
#include "tests/support.h"

namespace disc_image {

namespace fs = std::filesystem;

struct TreeFile {
    const char* path;  // below the disc's root
    std::size_t size;
};

// Category 10, number by number: its eleven files lie in four directories.
// The sizes straddle the 51200-byte progress step; one is odd, one empty.
inline constexpr TreeFile effect_files[] = {
    {"VX04_PCM/0F00.MUS", 102400}, {"VX04_PCM/0F01.MUS", 51199}, {"VX00_PCM/0F02.MUS", 0},
    {"VX03_PCM/0F03.MUS", 51200},  {"VX03_PCM/0F04.MUS", 51201}, {"VX04_PCM/0F05.MUS", 1001},
    {"VX04_PCM/0F06.MUS", 180000}, {"VX04_PCM/0F07.MUS", 2048},  {"VX04_PCM/0F08.MUS", 2},
    {"VX06_PCM/0AFE.MUS", 60000},  {"VX06_PCM/0AFF.MUS", 4097},
};
// Category 13's voices 1..9, at the disc's root.
inline constexpr TreeFile bonus_files[] = {
    {"0F80.MUS", 102401}, {"0F81.MUS", 3000},  {"0F82.MUS", 51200},
    {"0F83.MUS", 777},    {"0F84.MUS", 25600}, {"0F85.MUS", 4096},
    {"0F86.MUS", 1},      {"0F87.MUS", 70000}, {"0F88.MUS", 7},
};
inline constexpr int effect_count = 11;

// The disc file that the tree without a file lacks: category 10's number 6.
inline constexpr int missing_number = 6;

// Bytes that differ from file to file and from sector to sector, so that data
// read from the wrong file or the wrong sector shows.
std::string sample_bytes(std::string_view path, std::size_t size);
std::string content_of(const TreeFile& file);
std::string disc_path(std::string_view relative);
std::string three_digits(int number);
std::string effect_wave(int number);
// Standard error of category 10's numbers 1..last, each written completely.
std::string effects_progress(int last);
std::string heading(int number, const std::string& path);

// Runs a tool that makes the fixtures, in `folder`; a failure ends the test.
void make(const std::string& program, const std::vector<std::string>& arguments,
          const fs::path& folder);
// The trees and images of the test program, made once when first wanted and
// removed when it ends.
const fs::path& scratch();

// The whole tree; the tree without category 10's number 6; and the whole
// tree patched, as a translation patches a disc: the first bytes of category
// 10's number 1 and of bonus voice 1 changed.
enum class Tree { whole, without_one_file, patched };
inline constexpr std::size_t patched_bytes = 5000;
const fs::path& tree_folder(Tree tree);

// The CUE sheet beside an image: make_raw_image's as it wrote it, or that one
// in upper case so that its FILE names differ in case from the files on disk,
// or a MODE1/2048 sheet of the ISO itself, or Chd.cue, a sheet of the CHD
// that a later step makes; or the raw image of make_raw_image turned into a
// CloneCD image (Game.ccd beside GAME.IMG, in another case), an Alcohol one
// (Game.mds beside Game.mdf, or beside the "Track Data.mdf" that its footer
// names) or a Nero one (Game.nrg).
enum class Sheet {
    as_made,
    upper_case,
    of_the_iso,
    of_the_chd,
    clonecd,
    alcohol,
    alcohol_named,
    nero
};

// An image of the tree: xorriso's ISO ("disc.iso"), then make_raw_image's
// sectors of it ("Game.bin"), when it has options, then its sheet or
// descriptor, then a tool that wraps what is made in a container, when the
// kind names one.
struct ImageKind {
    const char* name;
    const char* xorriso_options;
    const char* raw_options;  // none for the ISO itself
    Sheet sheet;
    const char* root;      // what drive Q names, beside the images
    const char* then_run;  // a shell's command, run in the image's folder
};

// chdman's createdvd, which Debian's chdman lacks, as its other commands make
// the same: a raw CHD of 2048-byte units in hunks of 4096 bytes, its DVD
// entry, then a copy in createdvd's codecs or those named.
#define VXTRACT_CREATEDVD(codecs)                                                      \
    "chdman createraw -i disc.iso -o raw.chd -us 2048 -hs 4096 -c none >/dev/null && " \
    "chdman addmeta -i raw.chd -t 'DVD ' -vt '' >/dev/null && "                        \
    "chdman copy -i raw.chd -o Game.chd -c " codecs " >/dev/null && rm raw.chd"

inline constexpr ImageKind image_kinds[] = {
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
    // before an audio track; and a sheet whose data file is such a CHD.
    {"ChdOfMode1_2352", "-J -R", "--mode1 --cue Game.cue", Sheet::as_made, "Game.chd",
     "chdman createcd -i Game.cue -o Game.chd"},
    {"ChdOfTheIsoInFlac", "-J -R", nullptr, Sheet::of_the_iso, "Game.chd",
     "chdman createcd -i Game.cue -o Game.chd -c cdfl"},
    {"ChdOfForm1AndAudio", "-J -R", "--form1 --cue Game.cue --audio-track-seconds 2",
     Sheet::as_made, "Game.chd", "chdman createcd -i Game.cue -o Game.chd -c cdzl,cdlz"},
    {"SheetOfAChd", "-J -R", "--mode1 --cue Game.cue", Sheet::of_the_chd, "Chd.cue",
     "chdman createcd -i Game.cue -o Game.chd"},
    // ECM images of each raw layout and of the ISO, named as the drive
    // variable names them, and beside a sheet or descriptor that names the
    // image without ".ecm" when only the ECM is there.
    {"EcmOfMode1_2352", "-J -R", "--mode1 --cue Game.cue", Sheet::as_made, "Game.bin.ecm",
     "make_ecm Game.bin Game.bin.ecm"},
    {"EcmOfForm1Subchannel", "-J -R", "--form1 --subchannel", Sheet::as_made, "Game.bin.ecm",
     "make_ecm Game.bin Game.bin.ecm"},
    {"EcmOfTheIso", "-J -R", nullptr, Sheet::as_made, "disc.iso.ecm",
     "make_ecm disc.iso disc.iso.ecm"},
    {"SheetBesideAnEcm", "-J -R", "--form1 --cue Game.cue", Sheet::as_made, "Game.cue",
     "make_ecm --replace Game.bin Game.bin.ecm"},
    {"CloneCdOfAnEcm", "-J -R", "--mode1", Sheet::clonecd, "Game.ccd",
     "make_ecm --replace GAME.IMG GAME.IMG.ecm"},
    // The DVD layout that chdman's createdvd writes, in its codecs together
    // and in each alone.
    {"DvdChd", "-J -R", nullptr, Sheet::as_made, "Game.chd",
     VXTRACT_CREATEDVD("lzma,zlib,huff,flac")},
    {"DvdChdInLzma", "-J -R", nullptr, Sheet::as_made, "Game.chd", VXTRACT_CREATEDVD("lzma")},
    {"DvdChdInZlib", "-J -R", nullptr, Sheet::as_made, "Game.chd", VXTRACT_CREATEDVD("zlib")},
    {"DvdChdInHuff", "-J -R", nullptr, Sheet::as_made, "Game.chd", VXTRACT_CREATEDVD("huff")},
    {"DvdChdInFlac", "-J -R", nullptr, Sheet::as_made, "Game.chd", VXTRACT_CREATEDVD("flac")},
    // An Alcohol descriptor whose footer names its data file.
    {"AlcoholNamingItsDataFile", "-J -R", "--mode1", Sheet::alcohol_named, "Game.mds", nullptr},
};

// A case's kind shows by its name.
void PrintTo(const ImageKind& kind, std::ostream* stream);
const ImageKind& kind_named(std::string_view name);

// The image's folder; the image is made at the first call.
fs::path image_folder(Tree tree, const ImageKind& kind);
fs::path image_root(Tree tree, const ImageKind& kind);
// The root as the program names it in its drive line.
std::string shown_root(const fs::path& root);

// A run and the files it left in its fresh current directory.
struct Outcome {
    test::RunResult result;
    std::map<std::string, std::string> files;
};
Outcome run_on_root(const std::string& input, const fs::path& root);
Outcome run_on_folder(const std::string& input, const fs::path& disc);
void expect_same_files(const std::map<std::string, std::string>& got,
                       const std::map<std::string, std::string>& expected);
// The same input over the image and over the folder of its tree.
Outcome expect_as_from_the_folder(const std::string& input, Tree tree, const ImageKind& kind);
// The WAVE files of category 10's numbers 1..last, from the tree's bytes.
std::map<std::string, std::string> effect_waves(int last);

// A root that is no usable disc: the first disc path is not found, and one
// line on standard error names the root, what is wrong with it (`what`) and
// how to map the letter.
void expect_unusable(const fs::path& root, const std::string& what);

// Where a file's data lies in the ISO, as xorriso reads it back.
std::uint64_t start_sector(const fs::path& iso, const std::string& path);

// A user's folders are named in any characters: Japanese, accented letters,
// an emoji.
extern const std::string unusual_name;
// The host path as the program gets it: the Linux path, or under Wine its
// Windows path (Z:\...).
std::string host_path(const fs::path& path);

// The locales a run over non-ASCII paths and sheets is tried in. Wine maps
// non-ASCII Unix names only under a UTF-8 locale, and its ANSI code page is
// 1252 under C.UTF-8 but 932 under ja_JP.UTF-8, which this machine may not
// have: it is made once into the scratch folder with localedef.
struct Locale {
    const char* name;
    bool made_here;
};
inline constexpr Locale locales[] = {{"C.UTF-8", false}, {"ja_JP.UTF-8", true}};
test::Environment environment_in(const Locale& locale, const fs::path& root);
Outcome run_in(const std::string& input, const test::Environment& environment,
               const fs::path& work);
// The same input over a root in a locale, and over the tree's folder.
void expect_root_as_the_folder(const std::string& input, const fs::path& root,
                               const Locale& locale);
// Category 10 whole, and bonus voice 1 at the disc's root.
inline const char* const inputs[] = {"q\n10\n1\n11\n", "q\n13\n1\n"};

image_test::Bytes bytes_of(const std::string& text);

}  // namespace disc_image
