// ECM images made by the test encoder from raw images, read back through the
// ECM reader and compared with the image they were made of.
#include "image/ecm.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "tests/image/ecm_writer.h"
#include "tests/image/edc_by_division.h"
#include "tests/image/image_fixture.h"

namespace {

using namespace image_test;

// Checks the ECM reader against known bytes, whole images and damaged files. Most images go
// through encode_ecm into a MemoryFile, are opened with open_ecm and read through the ImageReader
// that ecm_decoded gives; decode() does this front to back, and some tests also read at scattered
// offsets. The whole-image EDC is asked for separately with ecm_whole_edc. The damage cases start
// from one good file, or replace it outright, and expect open_ecm itself to refuse the result.
std::string hex(const Bytes& bytes, std::size_t from, std::size_t size) {
    std::string text;
    // Stops at the end of the bytes, so asking for 5 of a one-byte header gives just "3c", and a
    // header of the wrong length fails the comparison too.
    for (std::size_t i = from; i < from + size && i < bytes.size(); ++i) {
        constexpr char digits[] = "0123456789abcdef";
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

TEST(EcmWriter, GivesTheKnownAnswers) {
    EXPECT_EQ(hex(ecm_record_header(0, 16), 0, 5), "3c");
    // 4704 is stored as 4703: the low 5 bits (31) and type 0 give 0x7c, or 0xfc with the
    // continuation bit. The remaining 146 goes out 7 bits at a time, low first, as 0x92 and 0x01.
    EXPECT_EQ(hex(ecm_record_header(0, 4704), 0, 5), "fc9201");
    EXPECT_EQ(hex(ecm_record_header(1, 30000), 0, 5), "bda907");
    // The Mode 1 sector of address 0 with zero data.
    Bytes sector(2352);
    const Bytes zeros(2048);
    encode_data_sector(DataMode::mode1, 0, zeros.data(), sector.data());
    const Bytes ecm = encode_ecm(sector);
    // 4 bytes of magic, 1 of record header, 3 of address, 2048 of data, 5 of end marker and 4 of
    // EDC.
    ASSERT_EQ(ecm.size(), 2065u);
    // The magic, then 0x01 for one unit of type 1, then the address as minute, second and frame:
    // address 0 is 00:02:00.
    Bytes expected = {0x45, 0x43, 0x4d, 0x00, 0x01, 0x00, 0x02, 0x00};
    expected.resize(8 + 2048);
    // The five bytes of the end marker, then the EDC of the whole 2352-byte image, least
    // significant byte first.
    for (unsigned char byte : {0xfc, 0xff, 0xff, 0xff, 0x3f, 0x6b, 0x56, 0xf0, 0x0e}) {
        expected.push_back(byte);
    }
    EXPECT_EQ(hex(ecm, 0, ecm.size()), hex(expected, 0, expected.size()));
}

// The decoded bytes of an ECM file in memory, read in steps of `step`.
Bytes decode(MemoryFile& file, std::size_t step) {
    ReaderPointer owned = owned_reader_of(file);
    EcmOpened opened = open_ecm(owned);
    // An ASSERT would need a function returning void, so a failed open is noted here and gives
    // empty bytes, which the caller's comparison then rejects.
    EXPECT_EQ(opened.problem, EcmProblem::none);
    if (!opened.image) {
        return {};
    }
    const ImageReader decoded = ecm_decoded(*opened.image);
    Bytes out(decoded.size);
    for (std::uint64_t at = 0; at < decoded.size; at += step) {
        const auto size =
            static_cast<std::size_t>(std::min<std::uint64_t>(step, decoded.size - at));
        const ImageRead read = decoded.read_at(decoded.context, at, out.data() + at, size);
        EXPECT_FALSE(read.failed);
        EXPECT_EQ(read.bytes, size);
    }
    return out;
}

// A damaged sector, a form 2 sector and bytes that are no sector, among the
// sectors of a raw image.
Bytes mixed_image() {
    Bytes image = raw_track(fixture_iso("-J"), {DataMode::mode1, false});
    image.resize(40 * 2352);
    // The byte is in the sector's data, so its stored EDC no longer fits and the encoder must keep
    // the sector as literal bytes.
    image[5 * 2352 + 700] ^= 1;
    Bytes form2(2352);
    encode_data_sector(DataMode::mode2_form1, 9, Bytes(2048, 7).data(), form2.data());
    // Bit 0x20 of the submode marks form 2. Both copies of the subheader must agree, or the
    // encoder does not take the sector for form 2.
    form2[18] = form2[22] = 0x20;
    // The EDC of a form 2 sector is over its subheader and 2324 bytes.
    const std::uint32_t edc = edc_by_division(form2.data() + 16, 2332);
    for (int i = 0; i < 4; ++i) {
        form2[2348 + i] = static_cast<unsigned char>(edc >> (8 * i));
    }
    image.insert(image.begin() + 10 * 2352, form2.begin(), form2.end());
    const Bytes text = bytes_of("not a sector at all");
    // Inserted after the form 2 sector, so that the offset used for that one is still a multiple
    // of 2352. The text splits sector 3 and moves all later sectors 19 bytes on, so they are found
    // only by a search at every byte.
    image.insert(image.begin() + 3 * 2352 + 17, text.begin(), text.end());
    return image;
}

struct LayoutCase {
    const char* name;
    // A function, so that the image is built when its test runs and not when the suite is
    // registered.
    std::function<Bytes()> image;
    bool holds_sectors;  // so that the ECM is smaller than the image
};

class EcmLayouts : public testing::TestWithParam<LayoutCase> {};

TEST_P(EcmLayouts, DecodeToTheImageTheyWereMadeOf) {
    const Bytes image = GetParam().image();
    MemoryFile file{encode_ecm(image)};
    if (GetParam().holds_sectors) {
        // A Mode 1 sector stores 3 + 2048 of its 2352 bytes, about 87%, which leaves little room
        // for literal bytes under the 90% limit.
        EXPECT_LT(file.bytes.size(), image.size() * 9 / 10);
    } else {
        // One literal run adds at most 18 bytes: the magic, a header of up to 5, the end marker
        // and the EDC.
        EXPECT_LT(file.bytes.size(), image.size() + 64);
    }
    // Many sectors at once, exactly one sector's length, and a size that does not divide 2352, so
    // that reads begin and end inside sectors.
    for (std::size_t step : {std::size_t{1} << 20, std::size_t{2352}, std::size_t{1000}}) {
        const Bytes decoded = decode(file, step);
        ASSERT_EQ(decoded.size(), image.size()) << step;
        EXPECT_TRUE(decoded == image) << step;
    }
    // Reads anywhere, in any order.
    ReaderPointer owned = owned_reader_of(file);
    EcmOpened opened = open_ecm(owned);
    ASSERT_TRUE(opened.image);
    const ImageReader decoded = ecm_decoded(*opened.image);
    // The fixed seed gives the same reads on every run.
    std::mt19937 random(5);
    for (int i = 0; i < 200; ++i) {
        const std::uint64_t at = random() % image.size();
        const std::size_t size = 1 + random() % 5000;
        Bytes out(size);
        const ImageRead read = decoded.read_at(decoded.context, at, out.data(), size);
        // A read that reaches past the end is no failure: it gives the bytes that are left.
        const std::size_t expected = std::min<std::uint64_t>(size, image.size() - at);
        ASSERT_EQ(read.bytes, expected);
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(expected),
                               image.begin() + static_cast<std::ptrdiff_t>(at)));
    }
    const std::optional<EcmEdc> edc = ecm_whole_edc(*opened.image);
    ASSERT_TRUE(edc);
    EXPECT_EQ(edc->stored, edc->computed);
}

INSTANTIATE_TEST_SUITE_P(
    Images, EcmLayouts,
    testing::Values(LayoutCase{"Mode1",
                               [] {
                                   return raw_track(fixture_iso("-J"), {DataMode::mode1, false});
                               },
                               true},
                    LayoutCase{
                        "Form1",
                        [] {
                            return raw_track(fixture_iso("-J"), {DataMode::mode2_form1, false});
                        },
                        true},
                    LayoutCase{"WithSubchannel",
                               [] {
                                   return raw_track(fixture_iso("-J"), {DataMode::mode1, true});
                               },
                               true},
                    LayoutCase{"Iso", [] { return fixture_iso("-J"); }, false},
                    LayoutCase{"Mixed", mixed_image, true}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

TEST(EcmImage, StoredSectorDamageShowsOnlyInTheWholeEdc) {
    const Bytes image = raw_track(fixture_iso("-J"), {DataMode::mode1, false});
    MemoryFile file{encode_ecm(image)};
    // A byte of the first stored sector's data.
    file.bytes[4 + 4 + 3 + 100] ^= 0x40;
    ReaderPointer owned = owned_reader_of(file);
    EcmOpened opened = open_ecm(owned);
    ASSERT_TRUE(opened.image);
    const std::optional<EcmEdc> edc = ecm_whole_edc(*opened.image);
    ASSERT_TRUE(edc);
    EXPECT_NE(edc->stored, edc->computed);
}

TEST(EcmImage, ManyRecordsStayReadableThroughTheBoundedIndex) {
    // 100000 records of one literal byte each, between Mode 1 sectors.
    Bytes ecm = {'E', 'C', 'M', 0};
    Bytes image;
    Bytes sector(2352);
    // Written by hand, since encode_ecm would join neighbouring literal bytes into one record. A
    // sector follows the bytes 0, 20000, 40000, 60000 and 80000.
    for (std::uint32_t i = 0; i < 100000; ++i) {
        const Bytes header = ecm_record_header(0, 1);
        ecm.insert(ecm.end(), header.begin(), header.end());
        ecm.push_back(static_cast<unsigned char>(i));
        image.push_back(static_cast<unsigned char>(i));
        if (i % 20000 == 0) {
            encode_data_sector(DataMode::mode1, i, Bytes(2048, 3).data(), sector.data());
            const Bytes mode1 = ecm_record_header(1, 1);
            ecm.insert(ecm.end(), mode1.begin(), mode1.end());
            // The address without the mode byte at 15, which the record type implies; below, the
            // data without the EDC and parity after it.
            ecm.insert(ecm.end(), sector.begin() + 12, sector.begin() + 15);
            ecm.insert(ecm.end(), sector.begin() + 16, sector.begin() + 2064);
            image.insert(image.end(), sector.begin(), sector.end());
        }
    }
    const Bytes end = ecm_end_marker();
    ecm.insert(ecm.end(), end.begin(), end.end());
    // The whole EDC must be present for the file to open, but its value is not compared here.
    ecm.insert(ecm.end(), 4, 0);
    MemoryFile file{ecm};
    EXPECT_TRUE(decode(file, 777) == image);
    ReaderPointer owned = owned_reader_of(file);
    EcmOpened opened = open_ecm(owned);
    ASSERT_TRUE(opened.image);
    const ImageReader decoded = ecm_decoded(*opened.image);
    // The last byte first, then back to the start, then the middle. Offset 54321 comes after three
    // sectors, so it is literal byte 54321 - 3 * 2352 = 47265, whose low 8 bits are 0xa1.
    for (std::uint64_t at : {image.size() - 1, std::uint64_t{0}, std::uint64_t{54321}}) {
        unsigned char byte = 0;
        ASSERT_EQ(decoded.read_at(decoded.context, at, &byte, 1).bytes, 1u);
        EXPECT_EQ(byte, image[at]) << at;
    }
}

struct DamagedCase {
    const char* name;
    std::function<Bytes(Bytes)> damage;
};

class EcmDamage : public testing::TestWithParam<DamagedCase> {};

TEST_P(EcmDamage, IsRefusedAsDamaged) {
    const Bytes good = encode_ecm(raw_track(fixture_iso("-J"), {DataMode::mode1, false}));
    MemoryFile file{GetParam().damage(good)};
    ReaderPointer owned = owned_reader_of(file);
    EXPECT_EQ(open_ecm(owned).problem, EcmProblem::damaged);
}

// Needs a first header of exactly three bytes, which means a run of 4097 to 524288 sectors; with a
// fixture of another size the erase would cut wrongly.
Bytes with_first_header(Bytes ecm, const Bytes& header) {
    ecm.erase(ecm.begin() + 4, ecm.begin() + 7);  // the Mode 1 run's header
    ecm.insert(ecm.begin() + 4, header.begin(), header.end());
    return ecm;
}

INSTANTIATE_TEST_SUITE_P(
    Fields, EcmDamage,
    testing::Values(DamagedCase{"NoEndMarker",
                                [](Bytes ecm) {
                                    // Takes off the 5 bytes of the end marker and the 4 of the
                                    // EDC, so the records simply stop.
                                    ecm.resize(ecm.size() - 9);
                                    return ecm;
                                }},
                    DamagedCase{"NoWholeEdc",
                                [](Bytes ecm) {
                                    ecm.resize(ecm.size() - 2);
                                    return ecm;
                                }},
                    DamagedCase{"PayloadPastTheEnd",
                                [](Bytes ecm) {
                                    ecm.resize(ecm.size() / 2);
                                    return ecm;
                                }},
                    DamagedCase{"CountPastTheFile",
                                [](Bytes ecm) {
                                    // Type 1 with 23 bits set, a count of 8388608 sectors: a
                                    // well-formed header whose payload would need about 17 GB.
                                    return with_first_header(ecm, {0xFD, 0xFF, 0xFF, 0x0F});
                                }},
                    DamagedCase{
                        "HeaderOfSixBytes",
                        [](Bytes ecm) {
                            // Five bytes already carry 5 + 4 * 7 = 33 bits, so a continuation bit
                            // in the fifth is refused.
                            return with_first_header(ecm, {0x81, 0x80, 0x80, 0x80, 0x80, 0x01});
                        }},
                    DamagedCase{"CountBeyond32Bits",
                                [](Bytes ecm) {
                                    // The last byte adds 0x7f << 26, which needs 33 bits; the end
                                    // marker's 0x3f just fills 32.
                                    return with_first_header(ecm, {0x81, 0x80, 0x80, 0x80, 0x7F});
                                }},
                    DamagedCase{"EndMarkerOfASectorType",
                                [](Bytes ecm) {
                                    // The end marker's count, but with type 1 in the low two bits
                                    // where the real marker has 0.
                                    return with_first_header(ecm, {0xFD, 0xFF, 0xFF, 0xFF, 0x3F});
                                }},
                    DamagedCase{"HeaderCutByTheEnd",
                                [](Bytes) {
                                    // The continuation bit promises another byte, and the file
                                    // ends.
                                    return Bytes{'E', 'C', 'M', 0, 0x80};
                                }},
                    DamagedCase{"OnlyTheMagic",
                                [](Bytes) {
                                    return Bytes{'E', 'C', 'M', 0};
                                }}),
    [](const testing::TestParamInfo<DamagedCase>& info) { return std::string(info.param.name); });

TEST(EcmImage, AHostReadErrorOfTheHeadersIsNoDamage) {
    MemoryFile file{encode_ecm(raw_track(fixture_iso("-J"), {DataMode::mode1, false}))};
    // Inside the magic: a failed read means the file is not recognised. Offset 6 below is in the
    // first record header, past the magic, so open_ecm must report the read error.
    file.fail_at = 2;
    EXPECT_FALSE(looks_like_ecm(reader_of(file)));
    file.fail_at = 6;
    ReaderPointer owned = owned_reader_of(file);
    EXPECT_EQ(open_ecm(owned).problem, EcmProblem::unreadable);
}

TEST(EcmImage, IsKnownByItsMagicAlone) {
    // The length 4 takes in the literal's closing zero byte, the fourth byte of the magic. What
    // follows is no valid record, and recognition must not depend on it.
    MemoryFile ecm{bytes_of(std::string("ECM", 4) + "anything")};
    MemoryFile other{bytes_of("ECM!anything")};
    EXPECT_TRUE(looks_like_ecm(reader_of(ecm)));
    EXPECT_FALSE(looks_like_ecm(reader_of(other)));
}

}  // namespace
