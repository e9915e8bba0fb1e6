// What checking every raw sector costs and what mending achieves: the EDC's
// throughput, then, for each row of a damage table, how many of 100 damaged
// sectors (from a fixed seed) come back as the sector before the damage, and
// how many a wrong sector would have been passed off as read (none may).
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "image/edc.h"
#include "image/sector_repair.h"
#include "tools/raw_image/raw_sectors.h"

namespace {

// The bytes come from a generator with a fixed seed, so the printed sum stays the same from run to
// run unless cd_edc or the fill changes.
void time_edc() {
    std::vector<unsigned char> bytes(std::size_t{64} << 20);
    std::mt19937 random(1);
    for (unsigned char& byte : bytes) {
        byte = static_cast<unsigned char>(random());
    }
    std::uint32_t sum = 0;
    const auto start = std::chrono::steady_clock::now();
    constexpr int rounds = 8;
    for (int round = 0; round < rounds; ++round) {
        // In sectors' runs, as the reader checks them.
        for (std::size_t at = 0; at + 2064 <= bytes.size(); at += 2352) {
            // Each result goes into the sum, which is printed at the end, so the compiler cannot
            // drop the calls as unused work.
            sum += cd_edc(bytes.data() + at, 2064);
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Of each 2352-byte step only 2064 bytes are summed, so the size is scaled by that share: 8
    // rounds over 64 MiB count as about 471 MB, not 537.
    const double checked = rounds * static_cast<double>(bytes.size()) * 2064 / 2352;
    std::printf("EDC: %.0f MB/s over 2064-byte runs (sum %08x)\n", checked / seconds / 1e6, sum);
}

struct Row {
    const char* name;
    DataMode mode;
    std::size_t bytes;  // changed bytes
    bool burst;         // one run of them, else scattered
};

// Changes exactly row.bytes different bytes of the sector in place. Each is XORed with a value
// from 1 to 255, never 0, so every chosen byte really differs afterwards.
void damage(std::array<unsigned char, 2352>& sector, const Row& row, std::mt19937& random) {
    if (row.burst) {
        // The last possible start still leaves room for the whole run: with 86 bytes it is 2266,
        // and the run ends at byte 2351.
        const std::size_t start = random() % (2352 - row.bytes + 1);
        for (std::size_t i = 0; i < row.bytes; ++i) {
            sector[start + i] ^= static_cast<unsigned char>(1 + random() % 255);
        }
        return;
    }
    // A set drops places drawn twice, which would leave fewer bytes changed than the row says. The
    // loop ends only if row.bytes is at most 2352.
    std::set<std::size_t> places;
    while (places.size() < row.bytes) {
        places.insert(random() % 2352);
    }
    for (std::size_t at : places) {
        sector[at] ^= static_cast<unsigned char>(1 + random() % 255);
    }
}

void mending_rates() {
    constexpr std::array<Row, 7> rows{{
        {"Mode 1, 16 random bytes", DataMode::mode1, 16, false},
        {"Mode 1, 32 random bytes", DataMode::mode1, 32, false},
        {"Mode 1, 48 random bytes", DataMode::mode1, 48, false},
        {"Mode 1, a burst of 86 bytes", DataMode::mode1, 86, true},
        {"form 1, 32 random bytes", DataMode::mode2_form1, 32, false},
        {"form 1, 48 random bytes", DataMode::mode2_form1, 48, false},
        // What a sector beyond mending costs before it is named.
        {"Mode 1, 700 random bytes", DataMode::mode1, 700, false},
    }};
    constexpr int sectors = 100;
    std::printf("mending, of %d damaged sectors a row (seed 2026):\n", sectors);
    // One generator serves all rows in turn, so adding, removing or reordering a row changes the
    // data and damage of those after it.
    std::mt19937 random(2026);
    std::vector<unsigned char> data(2048);
    for (const Row& row : rows) {
        int read_right = 0;
        int passed_off = 0;
        const auto start = std::chrono::steady_clock::now();
        for (int n = 0; n < sectors; ++n) {
            for (unsigned char& byte : data) {
                byte = static_cast<unsigned char>(random());
            }
            std::array<unsigned char, 2352> original{};
            const auto address = static_cast<std::uint32_t>(random() % 300000);
            encode_data_sector(row.mode, address, data.data(), original.data());
            // Damage and mending both work on this copy, which leaves the original to compare
            // with.
            std::array<unsigned char, 2352> sector = original;
            damage(sector, row, random);
            const TrackMode track =
                row.mode == DataMode::mode1 ? TrackMode::mode1 : TrackMode::mode2;
            const SectorState state = check_sector(sector.data(), track, address);
            // A sector in another state counts in neither column, so the two may add up to less
            // than 100.
            if (state == SectorState::intact || state == SectorState::mended) {
                // The 2048 bytes of user data follow 12 sync and 4 header bytes in Mode 1, and 8
                // more of subheader in Mode 2 form 1.
                const std::size_t at = row.mode == DataMode::mode1 ? 16 : 24;
                const bool same = std::memcmp(sector.data() + at, original.data() + at, 2048) == 0;
                read_right += same ? 1 : 0;
                passed_off += same ? 0 : 1;
            }
        }
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        std::printf("  %-28s %3d read right, %d passed off wrongly (%.2f ms a sector)\n", row.name,
                    read_right, passed_off, ms / sectors);
    }
}

}  // namespace

int main() {
    time_edc();
    mending_rates();
    return 0;
}
