/*
 * Builds a small disc's folder tree and its images on demand and compares what the program does
 * with each. tree_folder writes a tree once per process, image_folder puts an image's files in a
 * sibling of that tree, and image_root gives the path to hand to the program. The run functions
 * return an Outcome, which the expect functions check against a run over the plain folder or
 * against bytes worked out from the file tables. Trees, images and the locale all lie under
 * scratch(), so they share its lifetime. Within an image the order is ISO, raw sectors, sheet or
 * descriptor, then the container tool, as later steps read the files of earlier ones.
 */
#include "tests/disc_image_fixture.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "platform/plain_text.h"
#include "tests/descriptor_files.h"
#include "tests/texts.h"

namespace disc_image {

using test::RunResult;

// Bytes that differ from file to file and from sector to sector, so that data
// read from the wrong file or the wrong sector shows.
std::string sample_bytes(std::string_view path, std::size_t size) {
    // std::hash promises equal results only within one run of a program, so expected bytes must be
    // computed through this function and not written into a test as constants.
    std::size_t seed = std::hash<std::string_view>{}(path) % 1000003;
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        // The product alone repeats every 256 bytes, so every 2048-byte sector would look alike.
        // The quotient by 2039 grows by 1 or 2 from one sector to the next, which shifts all its
        // bytes.
        bytes[i] = static_cast<char>(((i + seed) * 131 + (i + seed) / 2039) & 0xFF);
    }
    return bytes;
}

std::string content_of(const TreeFile& file) {
    return sample_bytes(file.path, file.size);
}

// Turns a tree path into the form the program prints: "VX04_PCM/0F00.MUS" becomes
// "q:\VX04_PCM\0F00.MUS".
std::string disc_path(std::string_view relative) {
    std::string path = "q:\\" + std::string(relative);
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

std::string three_digits(int number) {
    std::string digits = std::to_string(number);
    // Pads 7 to "007". The number must be from 0 to 999, because the subtraction is unsigned and a
    // fourth digit would make it wrap to a huge length.
    return std::string(3 - digits.size(), '0') + digits;
}

std::string effect_wave(int number) {
    return "effect_" + three_digits(number) + ".wav";
}

// Standard error of category 10's numbers 1..last, each written completely.
std::string effects_progress(int last) {
    std::string progress;
    for (int number = 1; number <= last; ++number) {
        // Numbers count from 1 and the table from 0, so `last` may be at most effect_count.
        const TreeFile& file = effect_files[number - 1];
        progress += test::sample_progress(number, disc_path(file.path), effect_wave(number),
                                          static_cast<std::int64_t>(file.size));
    }
    return progress;
}

std::string heading(int number, const std::string& path) {
    return "\n-- No." + std::to_string(number) + " -- file name = " + path + "\ncheckig size .";
}

// Splits at white space only and knows no quoting, so a single option in image_kinds cannot
// contain a space. The text must not come from a null pointer, hence the caller's check of
// raw_options.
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
    // The tool runs with `folder` as its current directory, which is why callers can pass bare
    // names such as disc.iso.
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

const fs::path& tree_folder(Tree tree) {
    // References into a std::map stay valid when other trees are added, so the returned path may
    // be kept.
    static std::map<Tree, fs::path> made;
    auto known = made.find(tree);
    if (known == made.end()) {
        // Indexed by the enumerator's value, so the order must match that of Tree.
        const char* const names[] = {"whole", "without_one_file", "patched"};
        // The extra "tree" level leaves room for the image folders beside it, for example
        // whole/tree and whole/PlainIso, so that no image ends up inside the tree it is made from.
        fs::path folder = scratch() / names[static_cast<int>(tree)] / "tree";
        const auto patched = [&](const TreeFile& file) {
            std::string bytes = content_of(file);
            // Files are recognised by their address in the tables, so the lambda must be given a
            // reference to the table's own element; a copy would never be patched.
            if (tree == Tree::patched && (&file == &effect_files[0] || &file == &bonus_files[0])) {
                for (std::size_t i = 0; i < std::min(patched_bytes, bytes.size()); ++i) {
                    // XOR with a nonzero value changes each byte it touches. Both files are longer
                    // than 5000 bytes, so the change covers two whole 2048-byte sectors and 904
                    // bytes of the third.
                    bytes[i] = static_cast<char>(bytes[i] ^ 0x5a);
                }
            }
            return bytes;
        };
        for (int number = 1; number <= effect_count; ++number) {
            // Only the file is left out; the numbers after it keep their places in the table.
            if (tree != Tree::without_one_file || number != missing_number) {
                const TreeFile& file = effect_files[number - 1];
                test::write_file(folder / file.path, patched(file));
            }
        }
        for (const TreeFile& file : bonus_files) {
            test::write_file(folder / file.path, patched(file));
        }
        known = made.emplace(tree, folder).first;
    }
    return known->second;
}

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
    // With subchannel data each sector has 96 bytes more: 2352 + 96 = 2448.
    const std::uint16_t stride = options.find("--subchannel") != std::string::npos ? 2448 : 2352;
    const fs::path bin = folder / "Game.bin";
    const std::string track = test::read_file(bin);
    const auto sectors = static_cast<std::uint32_t>(track.size() / stride);
    // The track is already in memory. With Game.bin gone, the data is there only under the name or
    // in the container that belongs to the descriptor.
    fs::remove(bin);
    if (kind.sheet == Sheet::clonecd) {
        test::write_file(folder / "GAME.IMG", track);
        test::write_file(folder / "Game.ccd", test::clonecd_descriptor(form1 ? 2 : 1, sectors));
    } else if (kind.sheet == Sheet::alcohol || kind.sheet == Sheet::alcohol_named) {
        // The plain kind passes the pattern "*.mdf" and shares the descriptor's base name; the
        // named kind uses a base name that differs from Game.mds, so its data file has to be found
        // by the name stored in the descriptor.
        const std::string data_file = kind.sheet == Sheet::alcohol ? "Game.mdf" : "Track Data.mdf";
        test::write_file(folder / data_file, track);
        test::write_file(
            folder / "Game.mds",
            test::alcohol_descriptor(form1 ? 0xEC : 0xAA, stride, 0, sectors,
                                     kind.sheet == Sheet::alcohol ? "*.mdf" : data_file));
    } else {
        test::write_file(folder / "Game.nrg",
                         test::nero_image(track, stride, test::NeroChunks::dao_v2));
    }
}

// Sheet::as_made matches no branch, so whatever make_raw_image wrote stays as it is.
void write_sheet(const fs::path& folder, const ImageKind& kind) {
    const Sheet sheet = kind.sheet;
    if (sheet == Sheet::clonecd || sheet == Sheet::alcohol || sheet == Sheet::alcohol_named ||
        sheet == Sheet::nero) {
        write_descriptor(folder, kind);
        return;
    }
    fs::path path = folder / "Game.cue";
    if (sheet == Sheet::of_the_chd) {
        // Game.chd does not exist yet at this point. The sheet gets a name of its own because
        // chdman still has to read Game.cue to make the CHD.
        test::write_file(folder / "Chd.cue",
                         "FILE \"Game.chd\" BINARY\r\n  TRACK 01 MODE1/2048\r\n"
                         "    INDEX 01 00:00:00\r\n");
    } else if (sheet == Sheet::of_the_iso) {
        test::write_file(path,
                         "FILE \"disc.iso\" BINARY\r\n  TRACK 01 MODE1/2048\r\n"
                         "    INDEX 01 00:00:00\r\n");
    } else if (sheet == Sheet::upper_case) {
        std::string text = test::read_file(path);
        // Changes ASCII letters only, whatever the locale. Keywords are raised along with the file
        // names, while the files on disk keep their names.
        std::transform(text.begin(), text.end(), text.begin(), [](char c) {
            return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        });
        test::write_file(path, text);
    }
}

// The image's folder; the image is made at the first call.
fs::path image_folder(Tree tree, const ImageKind& kind) {
    fs::path folder = tree_folder(tree).parent_path() / kind.name;
    // The root file's presence is the mark that the image is made, so a kind's root must name a
    // file that its steps leave behind.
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
        // Must come before then_run: chdman reads the Game.cue written here for the ISO, and
        // make_ecm --replace takes the GAME.IMG that write_descriptor makes.
        write_sheet(folder, kind);
        if (kind.then_run != nullptr) {
            // The tests' ECM encoder is a program of the build.
            std::string command = kind.then_run;
            if (starts_with(command, "make_ecm ")) {
                // Eight characters are the length of "make_ecm", so the rest keeps its leading
                // space and the arguments. The quotes let the encoder's path contain spaces.
                command = "'" + std::string(MAKE_ECM) + "'" + command.substr(8);
            }
            make("sh", {"-c", command}, folder);
        }
    }
    return folder;
}

fs::path image_root(Tree tree, const ImageKind& kind) {
    return image_folder(tree, kind) / kind.root;
}

// The root as the program names it in its drive line.
std::string shown_root(const fs::path& root) {
    // Read from the environment that a run over this root would get, so expected messages follow
    // any conversion of the path made there.
    return *test::vxtract_environment_for_root(root).at("VXTRACT_DRIVE_Q");
}

// The map orders the files by name, so comparisons do not depend on the order in which the
// directory lists them.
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
    // The files are read into memory here, before `work` goes out of scope.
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
    // When one string is the beginning of the other, this stops at the shorter length: 100 bytes
    // against 120 with the same start reports byte 100.
    std::size_t at = 0;
    while (at < got.size() && at < expected.size() && got[at] == expected[at]) {
        ++at;
    }
    ADD_FAILURE() << what << ": " << got.size() << " bytes where " << expected.size()
                  << " were expected, the first difference at byte " << at;
}

void expect_same_files(const std::map<std::string, std::string>& got,
                       const std::map<std::string, std::string>& expected) {
    // ASSERT_EQ leaves this function when the names differ, so got.at below finds each name. The
    // caller carries on after such a failure.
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
    // Agreement alone would also hold if both runs failed alike, so the outcome is handed back for
    // a test to check further, for example against effect_waves.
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

// A root that is no usable disc: the first disc path is not found, and one line
// on standard error names the root, what is wrong with it and how to map the
// letter.
void expect_unusable(const fs::path& root, const std::string& what) {
    const std::string first = disc_path(effect_files[0].path);
    // Asks for all of category 10, yet only the first path may appear in the output: the run has
    // to stop there with status 1 and write no files.
    Outcome run = run_on_root("q\n10\n1\n11\n", root);
    EXPECT_EQ(run.result.out,
              test::range_dialogue(effect_count) + "\nfile not found " + first + "\n");
    test::expect_explained(run.result.err, heading(1, first),
                           {"drive q: " + shown_root(root) + " " + what +
                            "; set VXTRACT_DRIVE_Q to the disc's folder, image or device"});
    EXPECT_EQ(run.result.status, 1);
    EXPECT_TRUE(run.files.empty());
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

// The extern declaration in the header gives this constant external linkage; without it a const at
// namespace scope would be visible in this file only.
const std::string unusual_name = "ゲーム ü 🎮";

std::string host_path(const fs::path& path) {
    return shown_root(path);
}

std::optional<fs::path> made_locales() {
    // The lambda runs once and its result is kept, a failure too, so the failure is reported only
    // in the test that first needs the locale.
    static const std::optional<fs::path> folder = []() -> std::optional<fs::path> {
        const fs::path made = scratch() / "locales";
        fs::create_directories(made);
        RunResult result = test::run_program(
            "localedef", {"-i", "ja_JP", "-f", "UTF-8", (made / "ja_JP.UTF-8").string()}, "", made);
        // The folder decides, not the exit status, because localedef can return nonzero for mere
        // warnings after it has written the locale.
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
    // LC_ALL outranks LANG and the other LC_ variables, so the caller's own settings do not
    // matter.
    environment["LC_ALL"] = locale.name;
    if (locale.made_here) {
        if (std::optional<fs::path> folder = made_locales()) {
            // LOCPATH has to name the folder that holds ja_JP.UTF-8, not that folder itself. If
            // the locale could not be made, the run goes ahead without it.
            environment["LOCPATH"] = folder->string();
        }
    }
    return environment;
}

Outcome run_in(const std::string& input, const test::Environment& environment,
               const fs::path& work) {
    RunResult result = test::run_vxtract_in(input, work, environment);
    // The folder belongs to the caller, unlike in run_on_root, so files that were in it before the
    // run are returned as well.
    return {result, files_in(work)};
}

// The same input over a root in a locale, and over the tree's folder.
void expect_root_as_the_folder(const std::string& input, const fs::path& root,
                               const Locale& locale) {
    test::TempDir work;
    Outcome image = run_in(input, environment_in(locale, root), work.path);
    // The comparison run takes no locale and uses the whole tree, so `root` must be a disc of
    // Tree::whole, and output that varied with the locale would show as a difference.
    Outcome folder = run_on_folder(input, tree_folder(Tree::whole));
    EXPECT_EQ(image.result.out, folder.result.out);
    EXPECT_EQ(image.result.err, folder.result.err);
    EXPECT_EQ(image.result.status, folder.result.status);
    expect_same_files(image.files, folder.files);
}

image_test::Bytes bytes_of(const std::string& text) {
    return {text.begin(), text.end()};
}

}  // namespace disc_image
