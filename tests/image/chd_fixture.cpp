/*
 * Makes CHD images for tests in two ways and checks what a reader gets back from them. One way
 * writes its input into a temporary directory, runs chdman there through the shell and returns the
 * file it leaves as bytes; a failed run becomes an exception, so no caller sees a half-made image.
 * The other way composes a version 5 file in memory: header space, metadata chain, hunks, then the
 * map, with the header filled in last because it holds the offsets of the rest. While hunks are
 * appended, the map grows in two forms, the bits that are stored and the expanded entries that its
 * CRC covers, and the two must agree except where a test wants damage.
 */
#include "tests/image/chd_fixture.h"

#include <sys/wait.h>
#include <zstd.h>

#include <csignal>
#include <cstdlib>
#include <stdexcept>

namespace image_test {

namespace fs = std::filesystem;

namespace {

// Runs chdman with `arguments` in `dir`; its standard output, or what
// ChdmanAborted and std::runtime_error say.
std::string run_chdman(const std::string& arguments, const fs::path& dir) {
    // Both streams go to files in the same directory as the images, so they vanish with it and are
    // read back before the caller's TempDir ends.
    const fs::path out = dir / "chdman.out";
    const fs::path errors = dir / "chdman.err";
    // exec: the status is chdman's own, a signal included, not the shell's.
    const std::string command = "cd '" + dir.string() + "' && exec chdman " + arguments + " >'" +
                                out.string() + "' 2>'" + errors.string() + "'";
    // The value is a wait status and not an exit code, hence the WIFSIGNALED and WTERMSIG tests
    // below.
    const int status = std::system(command.c_str());
    if (status == 0) {
        const Bytes said = bytes_of(read_file(out));
        return std::string(said.begin(), said.end());
    }
    const Bytes said = bytes_of(read_file(errors));
    const std::string stderr_text(said.begin(), said.end());
    // Only the last line of the error text is kept. The search starts at size - 2 to step over the
    // final newline: in "a\nb\n" it finds the newline at 1 and leaves "b\n". With empty text the
    // subtraction wraps round, rfind gives npos, and npos + 1 is 0, so the result is empty too.
    const std::string what =
        command + "\n" + stderr_text.substr(stderr_text.rfind('\n', stderr_text.size() - 2) + 1);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) {
        throw ChdmanAborted("chdman aborted, a fault of chdman and not of the reader: " + what);
    }
    throw std::runtime_error("chdman failed: " + what);
}

}  // namespace

// Each track becomes trackN.bin in a fresh directory, and one cue sheet names them in order. The
// names in the sheet are relative, which works because run_chdman changes into that directory
// first.
Bytes chdman_createcd(const std::vector<CueTrack>& tracks, const std::string& options,
                      const Bytes* parent) {
    const TempDir dir;
    std::string sheet;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const std::string name = "track" + std::to_string(i + 1) + ".bin";
        write_file(dir.path / name, tracks[i].sectors);
        char line[128];
        std::snprintf(line, sizeof line, "FILE \"%s\" BINARY\n  TRACK %02zu %s\n", name.c_str(),
                      i + 1, tracks[i].mode.c_str());
        sheet += line;
        // The pregap is in the track's own file, so INDEX 00 stands at its start and INDEX 01 as
        // many sectors in. A track without one gets INDEX 01 at 00:00:00 alone.
        const std::uint32_t pregap = tracks[i].pregap_sectors;
        if (pregap > 0) {
            sheet += "    INDEX 00 00:00:00\n";
        }
        // Sectors to minutes, seconds and frames, at 75 frames a second and 4500 a minute: 150
        // sectors give 00:02:00.
        std::snprintf(line, sizeof line, "    INDEX 01 %02u:%02u:%02u\n", pregap / 4500,
                      pregap / 75 % 60, pregap % 75);
        sheet += line;
    }
    write_file(dir.path / "disc.cue", bytes_of(sheet));
    std::string arguments = "createcd -i disc.cue -o disc.chd -f " + options;
    if (parent != nullptr) {
        write_file(dir.path / "parent.chd", *parent);
        arguments += " -op parent.chd";
    }
    run_chdman(arguments, dir.path);
    return bytes_of(read_file(dir.path / "disc.chd"));
}

// Three runs in one directory, each working on the file of the one before. The metadata entry must
// be in raw.chd before the copy, since the copy is what is returned.
Bytes chdman_createdvd(const Bytes& iso, const std::string& codecs) {
    const TempDir dir;
    write_file(dir.path / "disc.iso", iso);
    run_chdman("createraw -i disc.iso -o raw.chd -us 2048 -hs 4096 -c none", dir.path);
    run_chdman("addmeta -i raw.chd -t 'DVD ' -vt ''", dir.path);
    run_chdman("copy -i raw.chd -o disc.chd -c " + codecs, dir.path);
    return bytes_of(read_file(dir.path / "disc.chd"));
}

std::string chdman_info(const Bytes& chd) {
    const TempDir dir;
    write_file(dir.path / "disc.chd", chd);
    return run_chdman("info -v -i disc.chd", dir.path);
}

// The disc's sectors as one read, and in steps that cross sectors and hunks;
// then the fixture files through the ISO 9660 reader.
void expect_disc_of(const ImageReader& sectors, const Bytes& iso,
                    const std::vector<FixtureFile>& files) {
    // An ASSERT in this helper ends only the helper, not the test that called it. The size comes
    // first because the reads below are laid out by the ISO's size.
    ASSERT_EQ(sectors.size, iso.size());
    Bytes whole(iso.size());
    const ImageRead all = sectors.read_at(sectors.context, 0, whole.data(), whole.size());
    EXPECT_FALSE(all.failed);
    EXPECT_EQ(all.bytes, iso.size());
    EXPECT_TRUE(whole == iso);
    Bytes stepped;
    // 7001 is no multiple of 2048 (three sectors and 857 bytes), so successive reads begin at
    // shifting places within a sector.
    Bytes step(7001);
    while (stepped.size() < iso.size()) {
        const ImageRead read =
            sectors.read_at(sectors.context, stepped.size(), step.data(), step.size());
        ASSERT_FALSE(read.failed);
        // A read of no bytes would leave the offset where it is and the loop without end.
        ASSERT_GT(read.bytes, 0u);
        stepped.insert(stepped.end(), step.begin(), step.begin() + read.bytes);
    }
    EXPECT_TRUE(stepped == iso);
    // A read that starts right at the end is no fault: it gives no bytes and does not fail.
    const ImageRead end = sectors.read_at(sectors.context, iso.size(), step.data(), step.size());
    EXPECT_EQ(end.bytes, 0u);
    EXPECT_FALSE(end.failed);

    const std::optional<Volume> volume = open_volume(sectors, {{2048, 0}, 0});
    ASSERT_TRUE(volume);
    for (const FixtureFile& file : files) {
        const std::optional<Extent> extent = find_file(*volume, path_names(file.path));
        ASSERT_TRUE(extent) << file.path;
        const WholeRead read = read_whole(*volume, *extent, 51200);
        EXPECT_FALSE(read.failed) << file.path;
        EXPECT_TRUE(read.bytes == file.content) << file.path;
    }
}

Bytes frames_of_sectors(const Bytes& sectors) {
    const std::size_t count = sectors.size() / raw_sector_bytes;
    // The new bytes are zero, which supplies the 96 bytes of subcode after each copied sector. A
    // part of a sector at the end of the input is dropped by the division.
    Bytes frames(count * 2448);
    for (std::size_t i = 0; i < count; ++i) {
        std::copy_n(sectors.begin() + i * raw_sector_bytes, raw_sector_bytes,
                    frames.begin() + i * 2448);
    }
    return frames;
}

// The first byte is the highest: 12 34 reads as 0x1234. An offset past the end throws
// std::out_of_range from at(), and count may be at most 8 for the value to hold all bytes.
std::uint64_t be_at(const Bytes& bytes, std::size_t offset, int count) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i) {
        value = value << 8 | bytes.at(offset + i);
    }
    return value;
}

// Fills from the last byte back, so a short value gets leading zeros: 0x1234 in 3 bytes is 00 12
// 34. Higher bits that do not fit in count bytes are dropped silently.
void put_be_at(Bytes& bytes, std::size_t offset, std::uint64_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
        bytes.at(offset + i) = static_cast<unsigned char>(value);
        value >>= 8;
    }
}

namespace {

// CRC-16/CCITT-FALSE bit by bit, apart from the reader's table.
std::uint16_t crc16(const unsigned char* bytes, std::size_t size) {
    unsigned crc = 0xffff;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= unsigned{bytes[i]} << 8;
        for (int bit = 0; bit < 8; ++bit) {
            // unsigned is wider than 16 bits, so each shift is masked; otherwise bits pushed out
            // at the top would stay in the value.
            crc = (crc & 0x8000) != 0 ? ((crc << 1) ^ 0x1021) & 0xffff : (crc << 1) & 0xffff;
        }
    }
    return static_cast<std::uint16_t>(crc);
}

void append_be(Bytes& bytes, std::uint64_t value, int count) {
    bytes.resize(bytes.size() + count);
    put_be_at(bytes, bytes.size() - count, value, count);
}

Bytes zstd_of(const unsigned char* data, std::size_t size) {
    // A buffer of the bound's size holds the worst case, even input that does not compress; it is
    // cut to the written length afterwards.
    Bytes out(ZSTD_compressBound(size));
    const std::size_t written = ZSTD_compress(out.data(), out.size(), data, size, 3);
    if (ZSTD_isError(written) != 0) {
        throw std::runtime_error("zstd failed");
    }
    out.resize(written);
    return out;
}

// cdzs: no frame has its sync left out; sectors, then subcode.
Bytes cdzs_of(const Bytes& hunk) {
    const std::size_t frames = hunk.size() / 2448;
    Bytes sectors;
    Bytes subcode;
    for (std::size_t i = 0; i < frames; ++i) {
        sectors.insert(sectors.end(), hunk.begin() + i * 2448, hunk.begin() + i * 2448 + 2352);
        subcode.insert(subcode.end(), hunk.begin() + i * 2448 + 2352,
                       hunk.begin() + (i + 1) * 2448);
    }
    const Bytes sectors_part = zstd_of(sectors.data(), sectors.size());
    const Bytes subcode_part = zstd_of(subcode.data(), subcode.size());
    // One bit for each frame, rounded up to bytes and all zero: 8 frames take 1 byte, 9 take 2.
    Bytes out((frames + 7) / 8, 0);
    // Only the sectors' length is stored; the subcode part is whatever follows it. The width
    // depends on the uncompressed hunk: 26 frames are 63648 bytes and take 2 bytes, 27 are 66096
    // and take 3.
    append_be(out, sectors_part.size(), hunk.size() < 65536 ? 2 : 3);
    out.insert(out.end(), sectors_part.begin(), sectors_part.end());
    out.insert(out.end(), subcode_part.begin(), subcode_part.end());
    return out;
}

// MSB-first bits.
struct BitWriter {
    Bytes bytes;
    // Bits taken in the last byte. 8 means that no byte is open, so the first put starts one.
    unsigned used = 8;
    // Writes the low count bits of the value, highest first. put(5, 4) on an empty writer leaves
    // the byte 0x50 with used at 4, and the next put goes on from there.
    void put(std::uint64_t value, unsigned count) {
        for (unsigned i = count; i-- > 0;) {
            if (used == 8) {
                bytes.push_back(0);
                used = 0;
            }
            bytes.back() |= static_cast<unsigned char>(((value >> i) & 1) << (7 - used));
            ++used;
        }
    }
};

}  // namespace

namespace {

// The track in text, as CHT2 and the older CHTR write it, or as CHCD's
// numbers: the track count, then type, subtype, data and subcode sizes,
// frames and padding frames. The tag says which.
struct TestMetadataEntry {
    std::uint32_t tag;
    Bytes bytes;
};
TestMetadataEntry metadata_of(const TestChd& chd, std::size_t frame_count) {
    std::string text =
        "TRACK:1 TYPE:" + chd.track_type + " SUBTYPE:NONE FRAMES:" + std::to_string(frame_count);
    switch (chd.metadata) {
        case TestMetadata::cht2:
            text += " PREGAP:0 PGTYPE:MODE1 PGSUB:NONE POSTGAP:0";
            break;
        case TestMetadata::chtr:
            break;
        case TestMetadata::chcd: {
            Bytes numbers;
            append_be(numbers, 1, 4);
            append_be(numbers, chd.track_type == "MODE1" ? 0 : 1, 4);
            append_be(numbers, 2, 4);
            append_be(numbers, chd.track_type == "MODE1" ? 2048 : 2352, 4);
            append_be(numbers, 0, 4);
            append_be(numbers, frame_count, 4);
            // Frames needed to reach a multiple of four: 10 frames give 2. The outer remainder
            // turns the 4 that 12 frames would give into 0.
            append_be(numbers, (4 - frame_count % 4) % 4, 4);
            return {0x43484344, numbers};  // CHCD
        }
    }
    Bytes bytes(text.begin(), text.end());
    // The text's closing zero byte is part of the entry and counts in its length.
    bytes.push_back(0);
    return {chd.metadata == TestMetadata::chtr ? 0x43485452u : 0x43485432u, bytes};  // CHTR, CHT2
}

// Width of a copied hunk's number in the map's bits. append_map writes it in the map's head, so
// both places must use this one constant.
constexpr unsigned self_bits = 24;

// The map as it is written: the hunks' types first, then their lengths,
// offsets and CRCs; and the map expanded, which the map's CRC covers.
struct TestMap {
    // Types and fields are gathered apart because every type precedes the first field in the
    // stored map, while append_hunk yields both at once. append_map joins them.
    BitWriter types;
    BitWriter fields;
    Bytes expanded;
};

// Appends one hunk's bytes to the file, with the damage its shape asks for,
// and its entry to the map.
void append_hunk(const TestChd& chd, const Bytes& content, const TestHunk& shape, Bytes& file,
                 TestMap& map) {
    // Taken from the undamaged content, so a hunk packed from too few or too many bytes still
    // carries the CRC of the right ones.
    std::uint16_t crc = crc16(content.data(), content.size());
    // A copy adds nothing to the file. Its expanded entry has the same 12 bytes as the others
    // (type 1, length 3, offset 6, CRC 2), with the hunk's number in the offset's place and zero
    // for length and CRC.
    if (shape.kind == TestHunk::Kind::copy) {
        map.types.put(5, 4);
        map.fields.put(shape.copy_of, self_bits);
        append_be(map.expanded, 5, 1);
        append_be(map.expanded, 0, 3);
        append_be(map.expanded, shape.copy_of, 6);
        append_be(map.expanded, 0, 2);
        return;
    }
    if (shape.kind == TestHunk::Kind::given) {
        // Type 1 picks the second codec of the header, where ordinary hunks use type 0, the first.
        map.types.put(1, 4);
        map.fields.put(chd.given.size(), chd.length_bits);
        map.fields.put(crc, 16);
        append_be(map.expanded, 1, 1);
        append_be(map.expanded, chd.given.size(), 3);
        append_be(map.expanded, file.size(), 6);
        append_be(map.expanded, crc, 2);
        file.insert(file.end(), chd.given.begin(), chd.given.end());
        return;
    }
    Bytes source = content;
    if (shape.kind == TestHunk::Kind::short_output) {
        // The output is wrong by exactly one frame, less here and more below.
        source.resize(source.size() - 2448);
    } else if (shape.kind == TestHunk::Kind::long_output) {
        source.resize(source.size() + 2448);
    } else if (shape.kind == TestHunk::Kind::wrong_crc) {
        crc ^= 0x0100;
    }
    const Bytes packed =
        chd.codec == TestCodec::cdzs ? cdzs_of(source) : zstd_of(source.data(), source.size());
    std::uint64_t length = packed.size();
    const std::uint64_t offset = file.size();
    file.insert(file.end(), packed.begin(), packed.end());
    // The stored bits hold no offsets, only lengths, so a hunk's place follows from the first
    // offset and the lengths before it. This kind and length_all_ones claim a length without
    // padding the file to it, so they belong on the last hunk: the expanded offset of a hunk after
    // them would no longer match that sum.
    if (shape.kind == TestHunk::Kind::past_end) {
        length = content.size();
    } else if (shape.kind == TestHunk::Kind::longer_than_a_hunk) {
        // Padded, so that the hunks after it are where the map says.
        length = content.size() + 1;
        file.resize(offset + length);
    } else if (shape.kind == TestHunk::Kind::length_all_ones) {
        // With 24 bits this is 16777215. The expanded entry keeps 3 bytes of length, so more than
        // 24 length bits would not fit it.
        length = (std::uint64_t{1} << chd.length_bits) - 1;
    }
    map.types.put(0, 4);
    // The bits keep only length_bits of the length, but the expanded entry keeps 24. A length too
    // large for its bits would make the two differ and spoil the map's CRC.
    map.fields.put(length, chd.length_bits);
    map.fields.put(crc, 16);
    append_be(map.expanded, 0, 1);
    append_be(map.expanded, length, 3);
    append_be(map.expanded, offset, 6);
    append_be(map.expanded, crc, 2);
}

// The map's 16 bytes of head and its bits, at the end of the file.
void append_map(TestMap& map, std::size_t first_offset, unsigned length_bits, Bytes& file) {
    // Moves the fields behind the types bit by bit, as they start right after the last type and
    // not at a byte's edge. The unused end of the last byte is left out: 5 bytes with used at 3
    // are 35 bits.
    for (std::size_t i = 0; i < map.fields.bytes.size() * 8 - (8 - map.fields.used); ++i) {
        map.types.put(map.fields.bytes[i / 8] >> (7 - i % 8) & 1, 1);
    }
    // This length counts types and fields together, so it is right only after the loop above.
    append_be(file, map.types.bytes.size(), 4);
    append_be(file, first_offset, 6);
    append_be(file, crc16(map.expanded.data(), map.expanded.size()), 2);
    append_be(file, length_bits, 1);
    append_be(file, self_bits, 1);
    append_be(file, 0, 1);
    append_be(file, 0, 1);
    file.insert(file.end(), map.types.bytes.begin(), map.types.bytes.end());
}

}  // namespace

Bytes write_test_chd(const TestChd& chd) {
    const std::size_t hunk_bytes = std::size_t{chd.hunk_frames} * 2448;
    const std::size_t frame_count = chd.frames.size() / 2448;
    // Rounded up, so a last hunk that is not full still counts: 10 frames in hunks of 8 make 2
    // hunks, and the resize below fills the second with 6 zero frames. hunk_frames must not be 0.
    const std::size_t hunk_count = (frame_count + chd.hunk_frames - 1) / chd.hunk_frames;
    Bytes padded = chd.frames;
    padded.resize(hunk_count * hunk_bytes);

    const TestMetadataEntry metadata = metadata_of(chd, frame_count);
    // Room for the header, whose numbers are known only once everything else is placed.
    Bytes file(124, 0);
    const std::size_t metadata_offset = file.size();
    for (std::uint32_t i = 0; i < chd.foreign_metadata; ++i) {
        append_be(file, 0x58585858, 4);  // XXXX
        append_be(file, 0x01, 1);
        append_be(file, 0, 3);
        // Offset of the next entry, which begins right after these 8 bytes. The first entry starts
        // at 124, the file is 132 bytes long here, and 140 is where the next one starts.
        append_be(file, file.size() + 8, 8);
    }
    append_be(file, metadata.tag, 4);
    append_be(file, 0x01, 1);
    append_be(file, metadata.bytes.size(), 3);
    // A next offset of 0 ends the chain.
    append_be(file, 0, 8);
    file.insert(file.end(), metadata.bytes.begin(), metadata.bytes.end());

    const std::size_t first_offset = file.size();
    TestMap map;
    // With sixteen codes all of 4 bits, each code equals its type's number, which is why
    // append_hunk can put a type as plain 4 bits.
    map.types.put(0x4444444444444444ull, 64);  // all 16 code lengths are 4
    for (std::size_t hunk = 0; hunk < hunk_count; ++hunk) {
        const auto damaged = chd.hunks.find(static_cast<std::uint32_t>(hunk));
        const Bytes content(padded.begin() + hunk * hunk_bytes,
                            padded.begin() + (hunk + 1) * hunk_bytes);
        append_hunk(chd, content, damaged == chd.hunks.end() ? TestHunk{} : damaged->second, file,
                    map);
    }
    const std::size_t map_offset = file.size();
    append_map(map, first_offset, chd.length_bits, file);

    const std::string header_tag = "MComprHD";
    std::copy(header_tag.begin(), header_tag.end(), file.begin());
    put_be_at(file, 8, 124, 4);
    put_be_at(file, 12, 5, 4);
    put_be_at(file, 16, chd.codec == TestCodec::cdzs ? 0x63647a73 : 0x7a737464, 4);
    put_be_at(file, 20, chd.second_codec, 4);
    // The size in whole hunks, padding included; the disc's real number of frames stands only in
    // the metadata.
    put_be_at(file, 32, hunk_count * hunk_bytes, 8);
    put_be_at(file, 40, map_offset, 8);
    put_be_at(file, 48, metadata_offset, 8);
    put_be_at(file, 56, hunk_bytes, 4);
    put_be_at(file, 60, 2448, 4);
    return file;
}

}  // namespace image_test
