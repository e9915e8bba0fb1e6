#include "tests/image/ecm_writer.h"

#include <algorithm>
#include <cstring>

#include "tests/image/edc_by_division.h"

namespace image_test {

namespace {

constexpr std::size_t sector_bytes = 2352;
constexpr unsigned char sync[12] = {0,    0xff, 0xff, 0xff, 0xff, 0xff,
                                    0xff, 0xff, 0xff, 0xff, 0xff, 0};

std::uint32_t from_bcd(unsigned char byte) {
    return (byte >> 4) * 10u + (byte & 15u);
}

// The logical address that a header's MSF gives, or none for no valid MSF.
std::optional<std::uint32_t> address_of(const unsigned char* header) {
    for (int i = 0; i < 3; ++i) {
        if ((header[i] & 15) > 9 || (header[i] >> 4) > 9) {
            return std::nullopt;
        }
    }
    const std::uint32_t frames =
        (from_bcd(header[0]) * 60 + from_bcd(header[1])) * 75 + from_bcd(header[2]);
    if (frames < address_offset || from_bcd(header[2]) >= 75 || from_bcd(header[1]) >= 60) {
        return std::nullopt;
    }
    return frames - address_offset;
}

// The type a sector at `at` would be stored as, or 0 when it is no sector
// whose computed parts hold: the raw-sector writer remakes Mode 1 and form 1
// sectors from their address and data, and a form 2 sector's EDC is
// recomputed by division.
unsigned sector_type(const unsigned char* at) {
    if (std::memcmp(at, sync, sizeof sync) != 0) {
        return 0;
    }
    const std::optional<std::uint32_t> address = address_of(at + 12);
    if (at[15] == 2 && std::memcmp(at + 16, at + 20, 4) == 0 && (at[18] & 0x20) != 0) {
        const std::uint32_t edc = le32_at(Bytes(at + 2348, at + 2352), 0);
        return edc == edc_by_division(at + 16, 2332) ? 3 : 0;
    }
    if (!address || (at[15] != 1 && at[15] != 2)) {
        return 0;
    }
    const DataMode mode = at[15] == 1 ? DataMode::mode1 : DataMode::mode2_form1;
    Bytes remade(sector_bytes);
    encode_data_sector(mode, *address, at + (mode == DataMode::mode1 ? 16 : 24), remade.data());
    // The writer's subheader is fixed; a form 1 sector of another is literal.
    return std::memcmp(remade.data(), at, sector_bytes) == 0 ? at[15] : 0;
}

void append(Bytes& out, const unsigned char* from, std::size_t size) {
    out.insert(out.end(), from, from + size);
}

}  // namespace

Bytes ecm_record_header(unsigned type, std::uint64_t count) {
    std::uint64_t value = count - 1;
    Bytes header;
    unsigned char first = static_cast<unsigned char>((value & 0x1F) << 2 | type);
    value >>= 5;
    header.push_back(static_cast<unsigned char>(first | (value != 0 ? 0x80 : 0)));
    while (value != 0) {
        const auto seven = static_cast<unsigned char>(value & 0x7F);
        value >>= 7;
        header.push_back(static_cast<unsigned char>(seven | (value != 0 ? 0x80 : 0)));
    }
    return header;
}

Bytes ecm_end_marker() {
    return {0xFC, 0xFF, 0xFF, 0xFF, 0x3F};
}

Bytes encode_ecm(const Bytes& image) {
    Bytes out = {'E', 'C', 'M', 0};
    // Runs of one type: where they begin, how many units, and the stored bytes.
    unsigned run_type = 0;
    std::uint64_t run_count = 0;
    Bytes run;
    const auto flush = [&] {
        if (run_count != 0) {
            const Bytes header = ecm_record_header(run_type, run_count);
            append(out, header.data(), header.size());
            append(out, run.data(), run.size());
        }
        run.clear();
        run_count = 0;
    };
    const auto add = [&](unsigned type, const unsigned char* stored, std::size_t size) {
        if (type != run_type || run_count == 0xFFFFFFFF) {
            flush();
            run_type = type;
        }
        append(run, stored, size);
        ++run_count;
    };
    std::size_t at = 0;
    while (at < image.size()) {
        const unsigned type =
            image.size() - at >= sector_bytes ? sector_type(image.data() + at) : 0;
        const unsigned char* sector = image.data() + at;
        switch (type) {
            case 1:
                add(1, sector + 12, 3);
                append(run, sector + 16, 2048);
                break;
            case 2:
            case 3:
                // The sync and header go as literal bytes before it.
                for (std::size_t i = 0; i < 16; ++i) {
                    add(0, sector + i, 1);
                }
                add(type, sector + 20, type == 2 ? 0x804 : 0x918);
                break;
            default:
                add(0, sector, 1);
                at += 1;
                continue;
        }
        at += sector_bytes;
    }
    flush();
    const Bytes end = ecm_end_marker();
    append(out, end.data(), end.size());
    const std::uint32_t edc = edc_by_division(image.data(), image.size());
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<unsigned char>(edc >> (8 * i)));
    }
    return out;
}

}  // namespace image_test
