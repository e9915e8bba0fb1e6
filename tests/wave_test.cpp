// The WAVE files that the built program writes, checked against the known
// header bytes and read back by a real reader, sox.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support.h"
#include "tests/texts.h"

namespace {

namespace fs = std::filesystem;
using test::RunResult;

// Appends byte by byte, so zero bytes are kept, where a string made from a C literal would end at
// the first one. Values must lie in 0 to 255, as the cast keeps one byte of each.
std::string bytes_of(std::initializer_list<unsigned> values) {
    std::string bytes;
    for (unsigned value : values) {
        bytes += static_cast<char>(value);
    }
    return bytes;
}

class WaveFile : public testing::Test {
  protected:
    // Extracts category 5, number 17 from a disc file holding `source`.
    RunResult extract(const std::string& source) {
        // File numbers are hexadecimal: sample 1 of category 5 is 0511.MUS, so number 17, 16
        // further on, is 0x0511 + 0x10 = 0x0521. The answers give 17 as both first and last
        // number, so one file is written.
        test::write_file(disc.path / "VX05_PCM" / "0521.MUS", source);
        return test::run_vxtract("q\n5\n17\n17\n", work.path, disc.path);
    }
    std::string wave() { return test::read_file(work.path / "oze_017.wav"); }

    test::TempDir disc;
    test::TempDir work;
};

TEST_F(WaveFile, HeaderOf1000Bytes) {
    extract(std::string(1000, '\0'));
    std::string file = wave();
    // The two length fields follow from the 1000 data bytes, lowest byte first: 1000 is E8 03 at
    // offset 40, and the field at offset 4 is 36 more, 1036, or 0C 04.
    ASSERT_EQ(file.size(), 1044U);
    EXPECT_EQ(file.substr(0, 44),
              bytes_of({0x52, 0x49, 0x46, 0x46, 0x0C, 0x04, 0x00, 0x00, 0x57, 0x41, 0x56,
                        0x45, 0x66, 0x6D, 0x74, 0x20, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00,
                        0x01, 0x00, 0x70, 0x94, 0x00, 0x00, 0xE0, 0x28, 0x01, 0x00, 0x02,
                        0x00, 0x10, 0x00, 0x64, 0x61, 0x74, 0x61, 0xE8, 0x03, 0x00, 0x00}));
}

TEST_F(WaveFile, EmptySampleIsAHeaderAlone) {
    RunResult result = extract("");
    std::string file = wave();
    // Must stop the test on failure, since substr throws when its start lies past the end of a
    // shorter file. With no data the field at offset 4 is 36 alone, 0x24.
    ASSERT_EQ(file.size(), 44U);
    EXPECT_EQ(file.substr(4, 4), bytes_of({0x24, 0x00, 0x00, 0x00}));
    EXPECT_EQ(file.substr(40, 4), bytes_of({0x00, 0x00, 0x00, 0x00}));
    EXPECT_NE(result.err.find("writing file oze_017.wav .done.\n"), std::string::npos);
}

TEST_F(WaveFile, PairsAreExchanged) {
    struct Case {
        std::string source;
        std::string data;
    };
    // One pair cannot tell a swap within pairs from a reversal of the whole sample; the second
    // case can, as a reversal would give 78 56 34 12.
    const Case cases[] = {
        {bytes_of({0x12, 0x34}), bytes_of({0x34, 0x12})},
        {bytes_of({0x12, 0x34, 0x56, 0x78}), bytes_of({0x34, 0x12, 0x78, 0x56})},
    };
    for (const Case& c : cases) {
        RunResult result = extract(c.source);
        std::string file = wave();
        EXPECT_EQ(file.substr(44), c.data);
        // The size fits in the field's lowest byte only while a case's source stays under 256
        // bytes.
        EXPECT_EQ(file.substr(40, 4), bytes_of({static_cast<unsigned>(c.source.size()), 0, 0, 0}));
        EXPECT_NE(result.err.find("writing file oze_017.wav ..done.\n"), std::string::npos);
    }
}

// A whole category of the demo disc, read back by sox and compared with the
// WAVE file that sox itself writes from the raw disc file.
TEST(DemoDisc, WholeCategoryReadsBackThroughSox) {
    test::TempDir work;
    RunResult result = test::run_vxtract("q\n10\n1\n11\n", work.path, DEMO_DISC);
    ASSERT_EQ(result.status, 1);
    EXPECT_EQ(result.out, test::range_dialogue(11));
    // Indexed by sample number less one. The names are listed because they follow no single rule:
    // the folder varies, and samples 10 and 11 leave the 0F00 sequence for 0AFE and 0AFF.
    const char* disc_files[] = {"VX04_PCM\\0F00.MUS", "VX04_PCM\\0F01.MUS", "VX00_PCM\\0F02.MUS",
                                "VX03_PCM\\0F03.MUS", "VX03_PCM\\0F04.MUS", "VX04_PCM\\0F05.MUS",
                                "VX04_PCM\\0F06.MUS", "VX04_PCM\\0F07.MUS", "VX04_PCM\\0F08.MUS",
                                "VX06_PCM\\0AFE.MUS", "VX06_PCM\\0AFF.MUS"};
    // Grows by one sample's progress text per round and is compared whole after the loop, so a
    // missing, extra or misplaced line fails too.
    std::string expected_err;
    for (int number = 1; number <= 11; ++number) {
        SCOPED_TRACE(number);
        std::string disc_file = disc_files[number - 1];
        std::string relative = disc_file;
        // Only the path on this host gets the slash; disc_file keeps its backslash for the
        // expected progress text.
        relative[relative.find('\\')] = '/';
        fs::path source = fs::path(DEMO_DISC) / relative;
        std::string name =
            "effect_0" + std::string(number < 10 ? "0" : "") + std::to_string(number) + ".wav";
        std::uintmax_t size = fs::file_size(source);
        expected_err += test::sample_progress(number, "q:\\" + disc_file, name,
                                              static_cast<std::int64_t>(size));

        // Asks soxi for one property of the current file; the answer keeps its line end. The check
        // inside is EXPECT because a fatal ASSERT cannot be used in a function that returns a
        // value.
        auto soxi = [&](const char* option) {
            RunResult answer =
                test::run_program("/usr/bin/env", {"soxi", option, name}, "", work.path);
            EXPECT_EQ(answer.status, 0) << answer.err;
            return answer.out;
        };
        EXPECT_EQ(soxi("-r"), "38000\n");
        EXPECT_EQ(soxi("-c"), "1\n");
        EXPECT_EQ(soxi("-b"), "16\n");
        // One channel of 16 bits takes two bytes per sample, so a disc file of 21996 bytes would
        // give 10998.
        EXPECT_EQ(soxi("-s"), std::to_string(size / 2) + "\n");

        // Back to raw with the high byte first (-B), which must restore the disc file exactly.
        RunResult raw = test::run_program(
            "/usr/bin/env",
            {"sox", name, "-t", "raw", "-e", "signed", "-b", "16", "-B", "back.raw"}, "",
            work.path);
        ASSERT_EQ(raw.status, 0) << raw.err;
        EXPECT_EQ(test::read_file(work.path / "back.raw"), test::read_file(source));

        // Raw data has no header, so rate, encoding, width, channels and byte order must all stand
        // before the input's name. Comparing whole files then covers the header as well as the
        // data.
        RunResult from_sox =
            test::run_program("/usr/bin/env",
                              {"sox", "-t", "raw", "-r", "38000", "-e", "signed", "-b", "16", "-c",
                               "1", "-B", source.string(), "sox.wav"},
                              "", work.path);
        ASSERT_EQ(from_sox.status, 0) << from_sox.err;
        EXPECT_EQ(test::read_file(work.path / name), test::read_file(work.path / "sox.wav"));
    }
    EXPECT_EQ(result.err, expected_err);
}

}  // namespace
