// CHDs of the DVD layout, as `chdman createdvd` makes them of an ISO, in each
// codec it uses: the data track must be the ISO's sectors and its files the
// tree's. The tree holds, beside the fixture's files, bytes of few values,
// samples of a tone and lines of text, so that each codec wins hunks of its
// own (which chdman's count of hunks by codec shows). And the huff codec's
// hunks, cut or with a code that is none, decode to nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

#include "image/chd.h"
#include "image/chd_huffman.h"
#include "tests/image/chd_fixture.h"

namespace {

using namespace image_test;

// Bytes of which a few values come most often: what Huffman codes best.
Bytes few_values(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (unsigned char& byte : bytes) {
        // Each value half as likely as the one before, about.
        unsigned value = 0;
        while (value < 255 && random() % 8 != 0) {
            ++value;
        }
        byte = static_cast<unsigned char>(value % 2 == 0 ? value / 2 : 255 - value / 2);
    }
    return bytes;
}

Bytes tone(std::size_t samples) {
    Bytes bytes;
    for (std::size_t i = 0; i < samples; ++i) {
        for (const double period : {20.0, 27.0}) {
            const auto value =
                static_cast<std::uint16_t>(static_cast<std::int16_t>(8000 * std::sin(i / period)));
            bytes.push_back(static_cast<unsigned char>(value));
            bytes.push_back(static_cast<unsigned char>(value >> 8));
        }
    }
    return bytes;
}

Bytes text_lines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += "line " + std::to_string(i) + " of the text file\n";
    }
    return bytes_of(text);
}

const std::vector<FixtureFile>& dvd_files() {
    static const std::vector<FixtureFile> files = [] {
        std::vector<FixtureFile> all = fixture_files();
        all.push_back({"FEW.BIN", few_values(200000, 7)});
        all.push_back({"TONE.BIN", tone(60000)});
        all.push_back({"TEXT.TXT", text_lines(8000)});
        std::string pairs;
        for (int i = 0; i < 4096; ++i) {
            pairs += i % 2 == 0 ? 'a' : 'b';
        }
        all.push_back({"PAIRS.BIN", bytes_of(pairs)});
        return all;
    }();
    return files;
}

const Bytes& dvd_iso() {
    static const Bytes iso = xorriso_image(dvd_files(), "");
    return iso;
}

// How many hunks `chdman info -v` counts for a codec: "   48   19.0%  Huffman".
std::uint64_t hunks_of(const std::string& info, const std::string& codec) {
    std::istringstream lines(info);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::uint64_t count = 0;
        std::string percent;
        std::string name;
        if (fields >> count >> percent >> name && name == codec) {
            return count;
        }
    }
    return 0;
}

struct DvdCase {
    std::string name;
    std::string codecs;                // for chdman copy
    std::vector<std::string> counted;  // chdman's names of the codecs that must win hunks
};

const std::vector<DvdCase> dvd_cases = {
    {"createdvd_codecs", "lzma,zlib,huff,flac", {"LZMA", "Deflate", "Huffman", "FLAC"}},
    {"lzma", "lzma", {"LZMA"}},
    {"zlib", "zlib", {"Deflate"}},
    {"huff", "huff", {"Huffman"}},
    {"flac", "flac", {"FLAC"}},
    {"none", "none", {}},
};

class ChdDvd : public testing::TestWithParam<DvdCase> {};

TEST_P(ChdDvd, DataTrackIsTheIsoAndItsFilesAreExact) {
    MemoryFile file{chdman_createdvd(dvd_iso(), GetParam().codecs)};
    const std::string info = chdman_info(file.bytes);
    for (const std::string& codec : GetParam().counted) {
        EXPECT_GT(hunks_of(info, codec), 0u) << codec << " in\n" << info;
    }
    const ChdOpened opened = open_chd(reader_of(file), {});
    ASSERT_EQ(opened.problem, ChdProblem::none);
    const ChdLayout layout = chd_layout(*opened.disc);
    EXPECT_EQ(layout.unit_bytes, 2048u);
    EXPECT_EQ(layout.hunk_bytes, 4096u);
    expect_disc_of(chd_data_track(*opened.disc), dvd_iso(), dvd_files());
}

INSTANTIATE_TEST_SUITE_P(Chdman, ChdDvd, testing::ValuesIn(dvd_cases), row_name<DvdCase>);

// A DVD's CHD is known by its units and its DVD entry; without the entry its
// 2048-byte units are another medium's.
TEST(ChdDvdLayout, UnitsOfADvdWithoutItsEntryAreNoDisc) {
    Bytes chd = chdman_createdvd(dvd_iso(), "lzma");
    // The one metadata entry's tag, at the metadata's offset.
    const std::size_t metadata = static_cast<std::size_t>(be_at(chd, 48, 8));
    ASSERT_EQ(be_at(chd, metadata, 4), 0x44564420u);  // "DVD "
    put_be_at(chd, metadata, 0x44564421u, 4);
    MemoryFile file{chd};
    EXPECT_EQ(open_chd(reader_of(file), {}).problem, ChdProblem::not_cd);
}

// One hunk of huff's code and bytes, as chdman wrote it, and the bytes it
// stands for.
struct HuffHunk {
    Bytes coded;
    Bytes original;
};
HuffHunk huff_hunk() {
    const Bytes original = few_values(4096, 3);
    const Bytes chd = chdman_createdvd(original, "huff");
    // One hunk: its bytes lie from the map's first offset to the map.
    const std::size_t map = static_cast<std::size_t>(be_at(chd, 40, 8));
    const std::size_t first = static_cast<std::size_t>(be_at(chd, map + 4, 6));
    return {Bytes(chd.begin() + first, chd.begin() + map), original};
}

TEST(ChdHuffman, AHunkDecodesToItsBytesAndNothingElseDoes) {
    const HuffHunk hunk = huff_hunk();
    ASSERT_LT(hunk.coded.size(), hunk.original.size()) << "chdman stored the hunk uncompressed";
    ChdHuffmanCode code;
    Bytes out(4096);
    ASSERT_TRUE(
        decode_chd_huffman(hunk.coded.data(), hunk.coded.size(), out.data(), out.size(), code));
    EXPECT_TRUE(out == hunk.original);
    // The same code again, after another hunk's: nothing of that one is left.
    ASSERT_TRUE(
        decode_chd_huffman(hunk.coded.data(), hunk.coded.size(), out.data(), out.size(), code));
    EXPECT_TRUE(out == hunk.original);

    struct Damage {
        const char* name;
        Bytes coded;
    };
    Bytes bad_length = hunk.coded;
    bad_length[0] = static_cast<unsigned char>(0xE0 | (bad_length[0] & 0x1F));
    Bytes no_prefix_code = hunk.coded;
    // Symbols 0, 1 and 2 of the small code 1 bit long, then its end: three
    // codes of one bit.
    // Its bits: 001 000 001 001 111.
    no_prefix_code[0] = 0x20;
    no_prefix_code[1] = 0x9E;
    const Damage damages[] = {
        {"cut by one byte", Bytes(hunk.coded.begin(), hunk.coded.end() - 1)},
        {"cut in half", Bytes(hunk.coded.begin(), hunk.coded.begin() + hunk.coded.size() / 2)},
        {"only its code", Bytes(hunk.coded.begin(), hunk.coded.begin() + 40)},
        {"empty", Bytes()},
        {"a code length of 7 bits in the small code", bad_length},
        {"a small code that is no prefix code", no_prefix_code},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        EXPECT_FALSE(decode_chd_huffman(damage.coded.data(), damage.coded.size(), out.data(),
                                        out.size(), code));
    }
}

}  // namespace
