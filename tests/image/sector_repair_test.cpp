// Sectors damaged on purpose and checked through the sector checker: the
// truth is always the sector before it was damaged, as the raw-sector writer
// made it from the standard, never what the checker gives back.
#include "image/sector_repair.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "image/edc.h"
#include "tests/image/edc_by_division.h"
#include "tests/image/image_fixture.h"
#include "tools/raw_image/raw_sectors.h"

namespace {

using image_test::edc_by_division;
using Sector = std::array<unsigned char, raw_sector_size>;

TEST(Edc, MatchesTheCheckValueAndTheDivisionAtEveryLengthAndAlignment) {
    const std::string check = "123456789";
    const auto* text = reinterpret_cast<const unsigned char*>(check.data());
    EXPECT_EQ(cd_edc(text, check.size()), 0x6ec2edc4u);
    EXPECT_EQ(cd_edc_bytewise(text, check.size()), 0x6ec2edc4u);
    std::mt19937 random(7);
    std::vector<unsigned char> bytes(2400);
    for (unsigned char& byte : bytes) {
        byte = static_cast<unsigned char>(random());
    }
    for (std::size_t start = 0; start < 20; ++start) {
        for (std::size_t size :
             {0, 1, 15, 16, 17, 31, 33, 63, 64, 65, 80, 127, 128, 2056, 2064, 2332}) {
            ASSERT_EQ(cd_edc(bytes.data() + start, size),
                      edc_by_division(bytes.data() + start, size))
                << start << " " << size;
        }
    }
    // A run continued piece by piece is the run at once.
    EXPECT_EQ(cd_edc(bytes.data() + 100, 1000, cd_edc(bytes.data(), 100)),
              cd_edc(bytes.data(), 1100));
}

std::vector<unsigned char> user_data(unsigned seed) {
    std::mt19937 random(seed);
    std::vector<unsigned char> data(user_data_bytes);
    for (unsigned char& byte : data) {
        byte = static_cast<unsigned char>(random());
    }
    return data;
}

constexpr std::uint32_t test_address = 4321;

Sector written_sector(DataMode mode, unsigned seed) {
    Sector sector{};
    encode_data_sector(mode, test_address, user_data(seed).data(), sector.data());
    return sector;
}

// A form 2 sector: sync, header, subheader with the form bit, 2324 bytes of
// data and the EDC over the subheader and data at 2348, or 0 for none.
Sector form2_sector(unsigned seed, bool with_edc) {
    Sector sector{};
    encode_data_sector(DataMode::mode2_form1, test_address, user_data(seed).data(), sector.data());
    sector[18] = sector[22] = 0x20;
    std::mt19937 random(seed);
    for (std::size_t i = 24; i < 2348; ++i) {
        sector[i] = static_cast<unsigned char>(random());
    }
    const std::uint32_t edc = with_edc ? edc_by_division(sector.data() + 16, 2332) : 0;
    for (int i = 0; i < 4; ++i) {
        sector[2348 + i] = static_cast<unsigned char>(edc >> (8 * i));
    }
    return sector;
}

void flip(Sector& sector, std::size_t at, unsigned char bits = 0xa5) {
    sector[at] ^= bits;
}

// `count` bytes at distinct places from `first` on, each changed.
void scatter(Sector& sector, std::size_t count, unsigned seed, std::size_t first = 0) {
    std::mt19937 random(seed);
    std::set<std::size_t> places;
    while (places.size() < count) {
        places.insert(first + random() % (raw_sector_size - first));
    }
    for (std::size_t at : places) {
        flip(sector, at, static_cast<unsigned char>(1 + random() % 255));
    }
}

// Byte b of RSPC word w.
constexpr std::size_t word_byte(std::size_t word, std::size_t b = 0) {
    return 12 + 2 * word + b;
}

struct DamageCase {
    const char* name;
    DataMode mode;
    std::function<void(Sector&)> damage;
    SectorState expected;
};

std::string describe(const testing::TestParamInfo<DamageCase>& info) {
    return info.param.name;
}

class Damage : public testing::TestWithParam<DamageCase> {};

TEST_P(Damage, IsMendedToTheOriginalOrNamedAndLeftAlone) {
    const DamageCase& c = GetParam();
    for (unsigned seed = 1; seed <= 20; ++seed) {
        const Sector original = written_sector(c.mode, seed);
        Sector sector = original;
        c.damage(sector);
        const Sector damaged = sector;
        const TrackMode track = c.mode == DataMode::mode1 ? TrackMode::mode1 : TrackMode::mode2;
        ASSERT_EQ(check_sector(sector.data(), track, test_address), c.expected) << seed;
        const std::size_t data_at = c.mode == DataMode::mode1 ? 16 : 24;
        switch (c.expected) {
            case SectorState::mended:
                // The sector is the original again, but for a form 1 header,
                // which nothing protects and which is read as it stands.
                EXPECT_EQ(
                    0, std::memcmp(sector.data() + 16, original.data() + 16, raw_sector_size - 16))
                    << seed;
                break;
            case SectorState::intact:
                EXPECT_EQ(sector, damaged) << seed;
                EXPECT_EQ(0, std::memcmp(sector.data() + data_at, original.data() + data_at,
                                         user_data_bytes))
                    << seed;
                break;
            case SectorState::unmendable:
            case SectorState::placeholder:
            case SectorState::not_a_sector:
                EXPECT_EQ(sector, damaged) << seed;
                break;
        }
    }
}

// Two errors in one P codeword, whose Q codewords each hold one: Q mends them.
void two_in_one_p_codeword(Sector& sector) {
    flip(sector, word_byte(5));
    flip(sector, word_byte(5 + 43 * 7));
}
// Two errors in one Q codeword (diagonal 0: words 0 and 44), whose P
// codewords each hold one: P mends them.
void two_in_one_q_codeword(Sector& sector) {
    flip(sector, word_byte(0, 1));
    flip(sector, word_byte(44, 1));
}
// Three errors in each of two P codewords and two Q codewords: singles fail
// everywhere they cross, and only erasures from the other kind mend them.
void crossing_errors(Sector& sector) {
    for (std::size_t word : {0, 44, 88, 43, 87, 131}) {
        flip(sector, word_byte(word));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sectors, Damage,
    testing::Values(
        DamageCase{"Mode1Intact", DataMode::mode1, [](Sector&) {}, SectorState::intact},
        DamageCase{"Mode1OneDataByte", DataMode::mode1, [](Sector& s) { flip(s, 700); },
                   SectorState::mended},
        DamageCase{"Mode1SixteenRandomBytes", DataMode::mode1,
                   [](Sector& s) { scatter(s, 16, s[100]); }, SectorState::mended},
        DamageCase{"Mode1TwoInOnePCodeword", DataMode::mode1, two_in_one_p_codeword,
                   SectorState::mended},
        DamageCase{"Mode1TwoInOneQCodeword", DataMode::mode1, two_in_one_q_codeword,
                   SectorState::mended},
        DamageCase{"Mode1CrossingErrors", DataMode::mode1, crossing_errors, SectorState::mended},
        DamageCase{"Mode1BurstOf86Bytes", DataMode::mode1,
                   [](Sector& s) {
                       for (std::size_t i = 0; i < 86; ++i) {
                           flip(s, 1000 + i, 0xff);
                       }
                   },
                   SectorState::mended},
        DamageCase{"Mode1ParityOnly", DataMode::mode1,
                   [](Sector& s) {
                       flip(s, 2100);
                       flip(s, 2300);
                   },
                   SectorState::intact},
        DamageCase{"Mode1Edc", DataMode::mode1, [](Sector& s) { flip(s, 2065); },
                   SectorState::mended},
        DamageCase{"Mode1Sync", DataMode::mode1,
                   [](Sector& s) {
                       flip(s, 1);
                       flip(s, 10);
                   },
                   SectorState::mended},
        DamageCase{"Mode1Header", DataMode::mode1,
                   [](Sector& s) {
                       flip(s, 12);
                       flip(s, 15);
                   },
                   SectorState::mended},
        // The eight zero bytes lie outside the EDC: the data is as read.
        DamageCase{"Mode1ZeroField", DataMode::mode1, [](Sector& s) { flip(s, 2070); },
                   SectorState::intact},
        DamageCase{"Mode1Uncorrectable", DataMode::mode1,
                   [](Sector& s) { scatter(s, 700, s[200], 16); }, SectorState::unmendable},
        DamageCase{"Mode1Placeholder", DataMode::mode1,
                   [](Sector& s) { std::memset(s.data() + 16, 0x55, user_data_bytes); },
                   SectorState::placeholder},
        DamageCase{"Mode1GarbageIsNoSector", DataMode::mode1,
                   [](Sector& s) { scatter(s, 2000, s[500]); }, SectorState::not_a_sector},
        DamageCase{"Form1Intact", DataMode::mode2_form1, [](Sector&) {}, SectorState::intact},
        DamageCase{"Form1OneDataByte", DataMode::mode2_form1, [](Sector& s) { flip(s, 900); },
                   SectorState::mended},
        DamageCase{"Form1SixteenRandomBytes", DataMode::mode2_form1,
                   [](Sector& s) { scatter(s, 16, s[300], 16); }, SectorState::mended},
        DamageCase{"Form1HeaderReadAsItStands", DataMode::mode2_form1,
                   [](Sector& s) { flip(s, 13); }, SectorState::intact},
        DamageCase{"Form1SubheaderCopy", DataMode::mode2_form1,
                   [](Sector& s) {
                       flip(s, 18, 0x20);
                       flip(s, 21);
                   },
                   SectorState::mended},
        DamageCase{"Form1Uncorrectable", DataMode::mode2_form1,
                   [](Sector& s) { scatter(s, 700, s[400], 16); }, SectorState::unmendable},
        DamageCase{"Form1Placeholder", DataMode::mode2_form1,
                   [](Sector& s) { std::memset(s.data() + 24, 0x55, user_data_bytes); },
                   SectorState::placeholder}),
    describe);

TEST(Form2Sectors, AreCheckedByTheirEdcAndNeverMended) {
    Sector intact = form2_sector(3, true);
    EXPECT_EQ(check_sector(intact.data(), TrackMode::mode2, test_address), SectorState::intact);
    Sector unchecked = form2_sector(3, false);
    flip(unchecked, 1000);
    EXPECT_EQ(check_sector(unchecked.data(), TrackMode::mode2, test_address), SectorState::intact);
    Sector damaged = form2_sector(3, true);
    flip(damaged, 1000);
    const Sector before = damaged;
    EXPECT_EQ(check_sector(damaged.data(), TrackMode::mode2, test_address),
              SectorState::unmendable);
    EXPECT_EQ(damaged, before);
}

TEST(Mode1Sectors, MendWithoutTheAddressWhereTheTrackDoesNotGiveIt) {
    const Sector original = written_sector(DataMode::mode1, 9);
    Sector sector = original;
    flip(sector, 500);
    EXPECT_EQ(check_sector(sector.data(), TrackMode::mode1, std::nullopt), SectorState::mended);
    EXPECT_EQ(sector, original);
    // An address that is not the sector's own does not stop the mending.
    sector = original;
    flip(sector, 600);
    EXPECT_EQ(check_sector(sector.data(), TrackMode::mode1, test_address + 1), SectorState::mended);
    EXPECT_EQ(sector, original);
}

}  // namespace
