#include "image/sector_repair.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "image/cd_sector.h"
#include "image/edc.h"

namespace {

// GF(2^8) over x^8 + x^4 + x^3 + x^2 + 1, with alpha = x, in log form.
struct Galois {
    std::array<unsigned char, 512> exp{};
    std::array<int, 256> log{};
};
constexpr Galois galois = [] {
    Galois g{};
    unsigned value = 1;
    for (int i = 0; i < 255; ++i) {
        g.exp[i] = static_cast<unsigned char>(value);
        g.exp[i + 255] = static_cast<unsigned char>(value);
        g.log[value] = i;
        value <<= 1;
        if ((value & 0x100) != 0) {
            value ^= 0x11d;
        }
    }
    g.log[0] = -1;
    return g;
}();

constexpr unsigned gf_multiply(unsigned a, unsigned b) {
    return a == 0 || b == 0 ? 0 : galois.exp[galois.log[a] + galois.log[b]];
}
constexpr unsigned gf_divide(unsigned a, unsigned b) {
    return a == 0 ? 0 : galois.exp[galois.log[a] + 255 - galois.log[b]];
}
// alpha^power for 0 <= power < 255.
constexpr unsigned gf_power(int power) {
    return galois.exp[power];
}

// The RSPC's codewords over the 16-bit words from byte 12 on, each byte of a
// word in a code of its own (code 2 N + b takes byte b). P: 43 columns of 26
// words, word N + 43 M for M < 24, then its parity words 1032 + N and
// 1075 + N. Q: 26 diagonals of 45 words, word (44 M + 43 N) mod 1118 for
// M < 43, then 1118 + N and 1144 + N. A codeword V0..Vn-1 satisfies
// sum Vi = 0 and sum alpha^(n-1-i) Vi = 0.
constexpr std::size_t p_codes = 86;
constexpr std::size_t p_length = 26;
constexpr std::size_t q_codes = 52;
constexpr std::size_t q_length = 45;

constexpr std::uint16_t byte_of_word(std::size_t word, std::size_t code) {
    return static_cast<std::uint16_t>(12 + 2 * word + code % 2);
}

template <std::size_t codes, std::size_t length>
using CodeBytes = std::array<std::array<std::uint16_t, length>, codes>;

constexpr CodeBytes<p_codes, p_length> p_bytes = [] {
    CodeBytes<p_codes, p_length> bytes{};
    for (std::size_t code = 0; code < p_codes; ++code) {
        const std::size_t column = code / 2;
        for (std::size_t m = 0; m < 24; ++m) {
            bytes[code][m] = byte_of_word(column + 43 * m, code);
        }
        bytes[code][24] = byte_of_word(1032 + column, code);
        bytes[code][25] = byte_of_word(1075 + column, code);
    }
    return bytes;
}();

constexpr CodeBytes<q_codes, q_length> q_bytes = [] {
    CodeBytes<q_codes, q_length> bytes{};
    for (std::size_t code = 0; code < q_codes; ++code) {
        const std::size_t diagonal = code / 2;
        for (std::size_t m = 0; m < 43; ++m) {
            bytes[code][m] = byte_of_word((44 * m + 43 * diagonal) % 1118, code);
        }
        bytes[code][43] = byte_of_word(1118 + diagonal, code);
        bytes[code][44] = byte_of_word(1144 + diagonal, code);
    }
    return bytes;
}();

// For each byte of the sector, the code of each kind that holds it, and
// where in it; -1 where none does (the sync, and Q's parity for P).
struct Membership {
    std::array<std::int8_t, raw_sector_size> p_code;
    std::array<std::int8_t, raw_sector_size> q_code;
    std::array<std::int8_t, raw_sector_size> p_position;
    std::array<std::int8_t, raw_sector_size> q_position;
};
constexpr Membership membership = [] {
    Membership m{};
    for (std::size_t i = 0; i < raw_sector_size; ++i) {
        m.p_code[i] = m.q_code[i] = m.p_position[i] = m.q_position[i] = -1;
    }
    for (std::size_t code = 0; code < p_codes; ++code) {
        for (std::size_t k = 0; k < p_length; ++k) {
            m.p_code[p_bytes[code][k]] = static_cast<std::int8_t>(code);
            m.p_position[p_bytes[code][k]] = static_cast<std::int8_t>(k);
        }
    }
    for (std::size_t code = 0; code < q_codes; ++code) {
        for (std::size_t k = 0; k < q_length; ++k) {
            m.q_code[q_bytes[code][k]] = static_cast<std::int8_t>(code);
            m.q_position[q_bytes[code][k]] = static_cast<std::int8_t>(k);
        }
    }
    return m;
}();

enum class Decoded { clean, corrected, failed };

// One codeword: its syndromes, then one error found from them, or two at the
// positions given as erasures.
template <std::size_t length>
Decoded decode_codeword(unsigned char* sector, const std::array<std::uint16_t, length>& bytes,
                        const int* erasures, std::size_t erasure_count) {
    unsigned s0 = 0;
    unsigned s1 = 0;
    for (std::uint16_t at : bytes) {
        const unsigned v = sector[at];
        s0 ^= v;
        s1 = gf_multiply(s1, 2) ^ v;
    }
    if (s0 == 0 && s1 == 0) {
        return Decoded::clean;
    }
    constexpr int n = static_cast<int>(length);
    if (s0 != 0 && s1 != 0) {
        // One error of value s0 at i, where alpha^(n-1-i) = s1 / s0.
        const int i = n - 1 - galois.log[gf_divide(s1, s0)];
        if (i >= 0) {
            sector[bytes[static_cast<std::size_t>(i)]] ^= static_cast<unsigned char>(s0);
            return Decoded::corrected;
        }
    }
    if (erasure_count != 2) {
        return Decoded::failed;
    }
    // Two errors at i and j: e_i + e_j = s0 and e_i X_i + e_j X_j = s1.
    const int i = erasures[0];
    const int j = erasures[1];
    const unsigned xi = gf_power(n - 1 - i);
    const unsigned xj = gf_power(n - 1 - j);
    const unsigned ei = gf_divide(s1 ^ gf_multiply(s0, xj), xi ^ xj);
    const unsigned ej = s0 ^ ei;
    sector[bytes[static_cast<std::size_t>(i)]] ^= static_cast<unsigned char>(ei);
    sector[bytes[static_cast<std::size_t>(j)]] ^= static_cast<unsigned char>(ej);
    return Decoded::corrected;
}

// One pass over every codeword of a kind: the erasures of a codeword are
// its bytes that lie in a codeword of the other kind that failed.
template <std::size_t codes, std::size_t length>
bool decode_pass(unsigned char* sector, const CodeBytes<codes, length>& all,
                 const std::array<std::int8_t, raw_sector_size>& other_code,
                 const bool* other_failed, bool* failed) {
    bool changed = false;
    for (std::size_t code = 0; code < codes; ++code) {
        std::array<int, 2> erasures{};
        std::size_t count = 0;
        for (std::size_t k = 0; k < length; ++k) {
            const int other = other_code[all[code][k]];
            if (other >= 0 && other_failed[other]) {
                if (count < erasures.size()) {
                    erasures[count] = static_cast<int>(k);
                }
                ++count;
            }
        }
        const Decoded decoded = decode_codeword(sector, all[code], erasures.data(), count);
        failed[code] = decoded == Decoded::failed;
        changed = changed || decoded == Decoded::corrected;
    }
    return changed;
}

// One kind then the other, again and again while either puts something
// right.
void decode_rspc(unsigned char* sector, bool q_first) {
    std::array<bool, p_codes> p_failed{};
    std::array<bool, q_codes> q_failed{};
    const auto q_pass = [&] {
        return decode_pass(sector, q_bytes, membership.p_code, p_failed.data(), q_failed.data());
    };
    const auto p_pass = [&] {
        return decode_pass(sector, p_bytes, membership.q_code, q_failed.data(), p_failed.data());
    };
    // Rounds that fail as many codewords as the best before them, or more,
    // are guesses about a sector beyond mending: a few such end it.
    constexpr int most_rounds = 16;
    constexpr int most_rounds_without_gain = 2;
    std::size_t fewest_failed = p_codes + q_codes + 1;
    int without_gain = 0;
    for (int round = 0; round < most_rounds; ++round) {
        bool changed = q_first ? q_pass() : p_pass();
        changed = (q_first ? p_pass() : q_pass()) || changed;
        if (!changed) {
            return;
        }
        const auto failed =
            static_cast<std::size_t>(std::count(p_failed.begin(), p_failed.end(), true) +
                                     std::count(q_failed.begin(), q_failed.end(), true));
        if (failed < fewest_failed) {
            fewest_failed = failed;
            without_gain = 0;
        } else if (++without_gain == most_rounds_without_gain) {
            return;
        }
    }
}

// A wrong guess at a codeword with more errors than it can mend puts in one
// more; the two orders guess differently, so each is tried, and the EDC has
// the last word.
template <typename EdcHolds>
bool decode_until_edc_holds(unsigned char* work, const unsigned char* start, EdcHolds edc_holds) {
    for (const bool q_first : {true, false}) {
        std::memcpy(work, start, raw_sector_size);
        decode_rspc(work, q_first);
        if (edc_holds(work)) {
            return true;
        }
    }
    return false;
}

std::uint32_t stored_le32(const unsigned char* bytes) {
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
}

bool mode1_edc_holds(const unsigned char* sector) {
    return cd_edc(sector, 2064) == stored_le32(sector + 2064);
}
bool form1_edc_holds(const unsigned char* sector) {
    return cd_edc(sector + 16, 2056) == stored_le32(sector + 2072);
}

unsigned char bcd(std::uint32_t value) {
    return static_cast<unsigned char>(value / 10 << 4 | value % 10);
}

// The header of logical sector `address` in mode `mode`: its MSF counts from
// 00:02:00.
void put_header(unsigned char* sector, std::uint32_t address, unsigned char mode) {
    const std::uint32_t frames = address + 150;
    sector[12] = bcd(frames / (60 * 75) % 100);
    sector[13] = bcd(frames / 75 % 60);
    sector[14] = bcd(frames % 75);
    sector[15] = mode;
}

bool mend_mode1(unsigned char* sector, std::optional<std::uint32_t> address) {
    std::array<unsigned char, raw_sector_size> start;
    std::array<unsigned char, raw_sector_size> work;
    // First with every field that is constant put back, then with the header
    // as it was, in case the track's position is not the sector's own.
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::memcpy(start.data(), sector, raw_sector_size);
        std::memcpy(start.data(), cd_sync_pattern.data(), cd_sync_pattern.size());
        std::memset(start.data() + 2068, 0, 8);
        if (attempt == 0) {
            if (address) {
                put_header(start.data(), *address, 1);
            } else {
                start[15] = 1;
            }
        }
        if (decode_until_edc_holds(work.data(), start.data(), mode1_edc_holds)) {
            std::memcpy(sector, work.data(), raw_sector_size);
            return true;
        }
    }
    return false;
}

// Form 1's parity counts its header as zero, and nothing protects the header:
// it is kept as it stands.
bool mend_form1(unsigned char* sector) {
    std::array<unsigned char, raw_sector_size> start;
    std::array<unsigned char, raw_sector_size> work;
    std::memcpy(start.data(), sector, raw_sector_size);
    std::memcpy(start.data(), cd_sync_pattern.data(), cd_sync_pattern.size());
    std::memset(start.data() + 12, 0, 4);
    if (!decode_until_edc_holds(work.data(), start.data(), form1_edc_holds)) {
        return false;
    }
    std::memcpy(work.data() + 12, sector + 12, 4);
    std::memcpy(sector, work.data(), raw_sector_size);
    return true;
}

bool is_placeholder(const unsigned char* data) {
    return std::all_of(data, data + 2048, [](unsigned char byte) { return byte == 0x55; });
}

constexpr unsigned char form2_submode_bit = 0x20;

// A sector beyond mending whose sync is more than damaged.
SectorState beyond_mending(const unsigned char* sector, const unsigned char* data) {
    if (is_placeholder(data)) {
        return SectorState::placeholder;
    }
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < cd_sync_pattern.size(); ++i) {
        wrong += sector[i] != cd_sync_pattern[i] ? 1 : 0;
    }
    constexpr std::size_t most_damaged_sync_bytes = 4;
    return wrong > most_damaged_sync_bytes ? SectorState::not_a_sector : SectorState::unmendable;
}

}  // namespace

std::optional<bool> edc_holds_before_parity(const unsigned char* sector, TrackMode mode) {
    if (mode == TrackMode::mode1) {
        return mode1_edc_holds(sector);
    }
    const bool form2 = (sector[18] & form2_submode_bit) != 0;
    if (form2 && std::memcmp(sector + 16, sector + 20, 4) == 0) {
        return std::nullopt;
    }
    return form1_edc_holds(sector);
}

SectorState check_sector(unsigned char* sector, TrackMode mode,
                         std::optional<std::uint32_t> address) {
    if (mode == TrackMode::mode1) {
        if (mode1_edc_holds(sector)) {
            return SectorState::intact;
        }
        if (mend_mode1(sector, address)) {
            return SectorState::mended;
        }
        return beyond_mending(sector, sector + 16);
    }
    // The form is in the submode, which both copies of the subheader hold.
    const bool form2 = (sector[18] & form2_submode_bit) != 0;
    const bool copies_agree = std::memcmp(sector + 16, sector + 20, 4) == 0;
    if (form2 && copies_agree) {
        const std::uint32_t stored = stored_le32(sector + 2348);
        if (stored == 0 || cd_edc(sector + 16, 2332) == stored) {
            return SectorState::intact;
        }
    } else if (form1_edc_holds(sector)) {
        return SectorState::intact;
    }
    // A form 2 sector cannot be mended; one whose subheader was damaged into
    // form 2's may be a form 1 sector that can.
    if (mend_form1(sector)) {
        return SectorState::mended;
    }
    return beyond_mending(sector, sector + 24);
}
