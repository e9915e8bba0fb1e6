// Archives and other consoles' containers, known by the first bytes that
// their formats' descriptions give, and playlists known by their lines.
#include "image/archives.h"

#include <gtest/gtest.h>

#include "image/playlist.h"
#include "tests/image/image_fixture.h"

namespace {

using namespace image_test;

struct ArchiveCase {
    // Becomes the end of the test's name, so it must be unique among the rows and hold no spaces
    // or punctuation.
    const char* name;
    Bytes first_bytes;
    // Empty for bytes that must match no kind.
    std::optional<ArchiveKind> kind;
};

class Archives : public testing::TestWithParam<ArchiveCase> {};

TEST_P(Archives, AreKnownByTheirFirstBytes) {
    MemoryFile file{GetParam().first_bytes};
    // Spaces after the signature make each file longer than the bytes under test: the four of the
    // Gzip row become 104. The answer then rests on the first bytes, not on where the file ends.
    file.bytes.resize(file.bytes.size() + 100, 0x20);
    EXPECT_EQ(archive_kind(reader_of(file)), GetParam().kind);
}

// The last two rows miss by one byte: NearlyZip has 5 where Zip has 4, and NearlyXz ends its six
// bytes in 1 instead of 0. Rar4 and Rar5 part at their seventh byte yet give the same kind.
INSTANTIATE_TEST_SUITE_P(
    Kinds, Archives,
    testing::Values(ArchiveCase{"Zip", {'P', 'K', 3, 4, 20, 0}, ArchiveKind::zip},
                    ArchiveCase{"EmptyZip", {'P', 'K', 5, 6, 0, 0}, ArchiveKind::zip},
                    ArchiveCase{
                        "SevenZip", {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C}, ArchiveKind::seven_zip},
                    ArchiveCase{"Rar4", {'R', 'a', 'r', '!', 0x1A, 7, 0}, ArchiveKind::rar},
                    ArchiveCase{"Rar5", {'R', 'a', 'r', '!', 0x1A, 7, 1, 0}, ArchiveKind::rar},
                    ArchiveCase{"Gzip", {0x1F, 0x8B, 8, 0}, ArchiveKind::gzip},
                    ArchiveCase{"Xz", {0xFD, '7', 'z', 'X', 'Z', 0}, ArchiveKind::xz},
                    ArchiveCase{"Pbp", {0, 'P', 'B', 'P', 0, 0, 1, 0}, ArchiveKind::pbp},
                    ArchiveCase{"Cso", {'C', 'I', 'S', 'O', 0x18, 0}, ArchiveKind::cso},
                    ArchiveCase{"Iso", {0, 0, 0, 0, 0, 0}, std::nullopt},
                    ArchiveCase{"NearlyZip", {'P', 'K', 3, 5}, std::nullopt},
                    ArchiveCase{"NearlyXz", {0xFD, '7', 'z', 'X', 'Z', 1}, std::nullopt}),
    [](const testing::TestParamInfo<ArchiveCase>& info) { return std::string(info.param.name); });

TEST(Archives, AFileShorterThanASignatureIsNone) {
    // Only the first half of gzip's two bytes, so a match on what is there must not count.
    MemoryFile file{{0x1F}};
    EXPECT_EQ(archive_kind(reader_of(file)), std::nullopt);
    // Both bytes and nothing after them: a file exactly as long as the signature is still known.
    MemoryFile gzip{{0x1F, 0x8B}};
    EXPECT_EQ(archive_kind(reader_of(gzip)), ArchiveKind::gzip);
}

using Entries = std::vector<std::string>;

TEST(Playlists, GiveTheirEntriesInOrderWithoutCommentsOrBlanks) {
    // Mixes CRLF and LF, spaces around a name, an empty line and a last line with no newline. The
    // spaces inside names and the folder in the third entry must stay.
    EXPECT_EQ(parse_playlist("#EXTM3U\r\n#EXTINF:0,Disc 1\r\n  Game (Disc 1).chd \r\n\r\n"
                             "Game (Disc 2).cue\nsub/Game (Disc 3).iso"),
              (Entries{"Game (Disc 1).chd", "Game (Disc 2).cue", "sub/Game (Disc 3).iso"}));
    // A byte-order mark, and names in a code page, kept as their bytes.
    EXPECT_EQ(parse_playlist("\xEF\xBB\xBF\x83Q\x81[\x83\x80.cue\n"),
              (Entries{"\x83Q\x81[\x83\x80.cue"}));
}

TEST(Playlists, TextsThatAreNoPlaylistAreRefused) {
    // Comments alone and an empty text hold no entry; a cue sheet and a CloneCD file are text of
    // another kind. The last two start like a name but hold control bytes. The length of 10 is
    // given because a view made from the bare literal would stop at the zero byte, after "game".
    for (const std::string_view text :
         {std::string_view("#EXTM3U\n# only comments\n"), std::string_view(""),
          std::string_view("FILE \"game.bin\" BINARY\n  TRACK 01 MODE1/2352\n"),
          std::string_view("[CloneCD]\nVersion=3\n"), std::string_view("game.cue\n\x01\x02\n"),
          std::string_view("game\0.cue\n", 10)}) {
        EXPECT_EQ(parse_playlist(text), std::nullopt) << text;
    }
}

TEST(Playlists, AreKnownFromAFileOfText) {
    MemoryFile playlist{bytes_of("Game (Disc 1).cue\nGame (Disc 2).cue\n")};
    EXPECT_TRUE(is_playlist(reader_of(playlist)));
    // A disc image is the counterexample: binary data read through the same kind of reader.
    MemoryFile iso{fixture_iso("-J")};
    EXPECT_FALSE(is_playlist(reader_of(iso)));
}

}  // namespace
