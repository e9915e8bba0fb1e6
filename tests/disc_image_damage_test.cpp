// Damaged images: one cut inside a file, CHDs that cannot be read as they
// stand, and a CHD hunk that does not match its CRC.
#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <string>

#include "platform/plain_text.h"
#include "tests/disc_image_fixture.h"
#include "tests/texts.h"

namespace {

using namespace disc_image;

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
        std::uint64_t reached;  // user bytes before the cut: the whole sectors, since a
                                // raw sector is used only with its EDC checked
    };
    const Case cases[] = {
        {"RockRidgeIso", "disc.iso", 2048, 40, 0, ".", 40 * 2048},
        {"Mode1_2352Cue", "Game.bin", 2352, 40, 1000, ".", 40 * 2048},
        {"Subchannel2448Cue", "Game.bin", 2448, 0, 0, "", 0},
        {"RawForm1SubchannelWithoutCue", "Game.bin", 2448, 20, 2000, "", 20 * 2048},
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
        // The volume's size, as its primary volume descriptor (sector 16) gives it.
        const std::string iso = test::read_file(folder.path / "disc.iso");
        std::uint64_t volume_sectors = 0;
        for (int i = 3; i >= 0; --i) {
            volume_sectors =
                volume_sectors << 8 | static_cast<unsigned char>(iso[16 * 2048 + 80 + i]);
        }
        const std::uint64_t lacking = volume_sectors - (sector + c.sectors);

        Outcome run = run_on_root("q\n10\n7\n7\n", folder.path / kind.root);
        const std::string path = disc_path(file.path);
        EXPECT_EQ(run.result.out,
                  test::range_dialogue(effect_count) + "\nfile read error " + path + "\n");
        test::expect_explained(
            run.result.err, heading(number, path) + c.probe_dots,
            {std::string(file.path) + " in " + shown_root(folder.path / kind.root) +
             " ended after " + std::to_string(c.reached) + " of " + std::to_string(file.size) +
             " bytes: the image lacks the last " + std::to_string(lacking) +
             " sectors of its volume, as an incomplete download or copy leaves it"});
        EXPECT_EQ(run.result.status, 1);
        EXPECT_TRUE(run.files.empty());
    }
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
        // The first codec, at 16: "avhu", a laserdisc's.
        {"a codec of another kind", 16, "avhu",
         "is a CHD compressed in a way that vxtract does not know; chdman copy -c cdlz,cdzl,cdfl "
         "makes one that it reads: set VXTRACT_DRIVE_Q to that file"},
        // A DVD's units at 60, with a CD codec at 16.
        {"a DVD of a CD's codec", 60, std::string("\0\0\x08\0", 4),
         "is a CHD of a DVD compressed in a way that vxtract does not know; chdman copy -c "
         "lzma,zlib,huff,flac makes one that it reads: set VXTRACT_DRIVE_Q to that file"},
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

// A BIN/CUE of a tree's ISO in `folder`, named after `stem`.
void make_bin(Tree tree, const fs::path& folder, const std::string& stem) {
    make("xorriso",
         {"-as", "mkisofs", "-quiet", "-J", "-R", "-o", stem + ".iso",
          tree_folder(tree).string() + "/"},
         folder);
    make(MAKE_RAW_IMAGE, {stem + ".iso", stem + ".bin", "--mode1", "--cue", stem + ".cue"}, folder);
}

// A child CHD of the patched disc, as a translation is kept, beside its
// parent of the disc as it was: it reads as the patched folder, whose
// patched samples differ from the disc's; without its parent beside it, the
// line gives the SHA-1 it needs and the folder it looked in.
TEST(DiscImageChd, ChildReadsAsThePatchedFolderThroughItsParent) {
    test::TempDir folder;
    make_bin(Tree::whole, folder.path, "parent");
    make("chdman", {"createcd", "-i", "parent.cue", "-o", "Parent Disc.chd"}, folder.path);
    make_bin(Tree::patched, folder.path, "child");
    make("chdman", {"createcd", "-i", "child.cue", "-o", "Game.chd", "-op", "Parent Disc.chd"},
         folder.path);
    for (const char* made :
         {"parent.iso", "parent.bin", "parent.cue", "child.iso", "child.bin", "child.cue"}) {
        fs::remove(folder.path / made);
    }
    const fs::path root = folder.path / "Game.chd";
    for (const std::string input : inputs) {
        SCOPED_TRACE(input);
        const Outcome child = run_on_root(input, root);
        const Outcome patched = run_on_folder(input, tree_folder(Tree::patched));
        EXPECT_EQ(child.result.out, patched.result.out);
        EXPECT_EQ(child.result.err, patched.result.err);
        EXPECT_EQ(child.result.status, patched.result.status);
        expect_same_files(child.files, patched.files);
        const Outcome whole = run_on_folder(input, tree_folder(Tree::whole));
        ASSERT_EQ(child.files.size(), whole.files.size());
        // The first sample of each input is a patched one; the others are not.
        ASSERT_FALSE(child.files.empty());
        EXPECT_NE(child.files.begin()->second, whole.files.begin()->second);
        expect_same_files({std::next(child.files.begin()), child.files.end()},
                          {std::next(whole.files.begin()), whole.files.end()});
    }

    const std::string bytes = test::read_file(root);
    std::string sha1;
    for (std::size_t i = 104; i < 124; ++i) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(bytes[i]));
        sha1 += digits;
    }
    fs::rename(folder.path / "Parent Disc.chd", folder.path / "Parent Disc.chd.old");
    const std::string shown = shown_root(root);
    const std::string searched = shown.substr(0, shown.size() - std::string("/Game.chd").size());
    const std::string first = disc_path(effect_files[0].path);
    const Outcome run = run_on_root("q\n10\n1\n11\n", root);
    EXPECT_EQ(run.result.out,
              test::range_dialogue(effect_count) + "\nfile not found " + first + "\n");
    test::expect_explained(
        run.result.err, heading(1, first),
        {"drive q: " + shown + " needs its parent CHD, of SHA-1 " + sha1 +
         ", which none of the CHD files in " + searched +
         " is; put the parent CHD in that folder, or set VXTRACT_DRIVE_Q to the disc's folder, "
         "image or device"});
    EXPECT_TRUE(run.files.empty());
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
