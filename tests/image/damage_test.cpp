// Damaged and foreign images: truncated ones, read errors, directory records
// that lie, loops, and files that are no images at all. Each ends in a
// not-found or a failed read, never in a crash, a hang or a read outside
// the image.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "tests/descriptor_files.h"
#include "tests/image/image_fixture.h"

namespace {

using namespace image_test;

// The tests take copies of this shared image into a MemoryFile and patch the copy, so one test's
// damage doesn't reach the next.
const Bytes& plain_iso() {
    return fixture_iso("--norock");
}

// ISO 9660 keeps sectors 0 to 15 for the system, so the primary volume descriptor starts at byte
// 16 * 2048 = 32768. The root directory's record is embedded in it at byte 156, so at 32924 of the
// image.
constexpr std::size_t descriptor = 16 * 2048;
constexpr std::size_t root_record = descriptor + 156;

// Where a directory's records lie: the first sector of its extent and its size in bytes, both as
// its own record states them.
struct Directory {
    std::uint32_t sector;
    std::uint32_t size;
};
Directory root_of(const Bytes& iso) {
    // A directory record stores its extent at byte 2 and its size at byte 10, each little-endian
    // first and then big-endian. The little-endian halves are read here; the patches below write
    // both halves with put_le32_both, so the two agree.
    return {le32_at(iso, root_record + 2), le32_at(iso, root_record + 10)};
}
Directory directory_at(const Bytes& iso, const RecordAt& record) {
    return {le32_at(iso, record.offset + 2), le32_at(iso, record.offset + 10)};
}
RecordAt record_in(const Bytes& iso, Directory directory, std::string_view name) {
    return record_named(iso, directory.sector, directory.size, name);
}
Directory subdirectory(const Bytes& iso, std::string_view name) {
    // The lookup goes through the bytes it is given, so in a patch it sees the damage done so far.
    // A patch must find its record before it spoils what the lookup reads.
    return directory_at(iso, record_in(iso, root_of(iso), name));
}

std::optional<Volume> open_iso(MemoryFile& file) {
    return open_volume(reader_of(file), {{2048, 0}, 0});
}

// The first sector of the big file's extent, from its bytes' place in the ISO.
std::size_t sector_of(const Bytes& iso, const FixtureFile& file) {
    // The first 64 bytes have to be enough to tell this file from what stands before it in the
    // image. The check for a multiple of 2048 catches a chance match elsewhere, and value_or(0)
    // keeps a missing match from dereferencing an empty optional after the failed expectation.
    const Bytes head(file.content.begin(), file.content.begin() + 64);
    const auto at = find_bytes(iso, head);
    EXPECT_TRUE(at && *at % 2048 == 0);
    return at.value_or(0) / 2048;
}

// One way to store the same volume: the layout that open_volume is told, and the format that
// builds the raw image. The plain ISO row leaves the format empty, as image_in returns the ISO
// before looking at it.
struct LayoutCase {
    const char* name;
    SectorLayout layout;
    RawFormat format;
};
const LayoutCase layouts[] = {
    {"iso", {2048, 0}, {}},
    {"mode1_2352", {2352, 16}, {DataMode::mode1, false}},
    {"form1_2448", {2448, 24}, {DataMode::mode2_form1, true}},
};
Bytes image_in(const LayoutCase& layout) {
    return layout.layout.stride == 2048 ? plain_iso() : raw_track(plain_iso(), layout.format);
}

void PrintTo(const LayoutCase& c, std::ostream* out) {
    *out << c.name;
}

// Runs the failure tests over the layouts above. Positions are given as user bytes of the big file
// and turned into image offsets, so that one test body serves plain and raw images.
class BrokenReads : public testing::TestWithParam<LayoutCase> {
  protected:
    const FixtureFile& big = fixture_file("END_PCM/0001.MUS");
    // Must stay below big, which its initializer uses, as members are initialized in the order of
    // their declaration. The number found in the ISO also holds in the raw images, which wrap the
    // ISO sector by sector.
    const std::size_t first_sector = sector_of(plain_iso(), big);
    // Where user byte `at` of the big file stands in the image.
    std::size_t image_offset(std::size_t at) const {
        // User byte 5000 lies in the file's sector 2 at byte 904. With a stride of 2352 and data
        // at 16 that is (first_sector + 2) * 2352 + 16 + 904.
        const SectorLayout layout = GetParam().layout;
        return (first_sector + at / 2048) * layout.stride + layout.data_offset + at % 2048;
    }
    // The bytes before a failure at user byte `at`: in raw layouts a sector
    // is used only whole, with its EDC checked, so a sector that is cut or
    // fails gives none of its bytes.
    std::size_t usable_before(std::size_t at) const {
        // For a failure at user byte 70000 a plain ISO gives the 70000 bytes before it, while a
        // raw layout gives 34 whole sectors, 69632 bytes.
        return GetParam().layout.stride == 2048 ? at : at / 2048 * 2048;
    }
    // Reads the big file whole and expects `good` bytes before a failure.
    void expect_failure_after(MemoryFile& image, std::size_t good) {
        // The layout is given, not detected, so the failure under test is the one in the file's
        // data. The descriptor and the directories must lie outside the damage, or the assertions
        // below stop before the read.
        const auto volume = open_volume(reader_of(image), {GetParam().layout, 0});
        ASSERT_TRUE(volume);
        const auto extent = find_file(*volume, path_names(big.path));
        ASSERT_TRUE(extent);
        Bytes buffer(big.content.size());
        const ImageRead read = read_extent(*volume, *extent, 0, buffer.data(), buffer.size());
        EXPECT_TRUE(read.failed);
        // An assertion, not an expectation: the comparison below runs over good bytes of the
        // buffer and relies on this count.
        ASSERT_EQ(read.bytes, good);
        EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + good, big.content.begin()));
        // Read in steps, it fails at the same byte.
        const WholeRead stepped = read_whole(*volume, *extent, 4000);
        EXPECT_TRUE(stepped.failed);
        // Steps of 4000 bytes do not line up with sectors of 2048, so the failing sector is
        // reached from a step that starts inside a sector. The count must not depend on how the
        // read is divided.
        EXPECT_EQ(stepped.bytes.size(), good);
    }
};

TEST_P(BrokenReads, TruncatedImageGivesTheBytesBeforeTheCut) {
    const SectorLayout layout = GetParam().layout;
    // image_at is the length the image is cut to, so the byte at that offset is the first one
    // missing. good is the number of bytes of the big file that must still be read.
    struct Cut {
        std::size_t image_at;
        std::size_t good;
    };
    const bool raw = layout.stride != 2048;
    // The third cut falls halfway through what follows the user data. With 2352-byte mode 1
    // sectors that tail is 2352 - 16 - 2048 = 288 bytes, so 144 of them remain and sector 70 is
    // lost, leaving 70 sectors. A plain ISO has no tail: the cut is at the sector's very end and
    // 71 sectors are good.
    const Cut cuts[] = {
        {image_offset(70000), usable_before(70000)},  // inside a sector's user data
        {image_offset(40 * 2048), 40 * 2048},         // at the start of a sector's user data
        // After sector 70's user data: in its EDC and parity in raw layouts,
        // which then cannot be checked.
        {image_offset(70 * 2048) + 2048 + (layout.stride - layout.data_offset - 2048) / 2,
         std::size_t{raw ? 70u : 71u} * 2048},
    };
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.image_at);
        // A fresh image for each cut, as resize throws bytes away and the next cut lies further
        // on.
        MemoryFile image{image_in(GetParam())};
        image.bytes.resize(cut.image_at);
        expect_failure_after(image, cut.good);
    }
}

TEST_P(BrokenReads, ReadErrorGivesTheBytesBeforeIt) {
    MemoryFile image{image_in(GetParam())};
    // User byte 5000 is in sector 2, so a raw layout is expected to give 2 * 2048 = 4096 bytes,
    // and the plain ISO 5000.
    image.fail_at = image_offset(5000);
    expect_failure_after(image, usable_before(5000));

    // What lies after the bad spot still reads.
    const auto volume = open_volume(reader_of(image), {GetParam().layout, 0});
    const auto extent = find_file(*volume, path_names(big.path));
    Bytes buffer(10000);
    // Byte 3 * 2048 = 6144 is the start of the first sector after the bad one, which covers user
    // bytes 4096 to 6143. Starting any earlier would need the bad sector in the raw layouts.
    const ImageRead read = read_extent(*volume, *extent, 3 * 2048, buffer.data(), buffer.size());
    EXPECT_FALSE(read.failed);
    EXPECT_EQ(read.bytes, buffer.size());
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), big.content.begin() + 3 * 2048));
}

INSTANTIATE_TEST_SUITE_P(Layouts, BrokenReads, testing::ValuesIn(layouts), row_name<LayoutCase>);

// A directory of the ISO patched, and the paths that must still be found or
// must not be.
struct DirectoryDamage {
    const char* name;
    // Changes the test's own copy of the ISO in place, before the volume is opened.
    std::function<void(Bytes&)> patch;
    // These paths are also read whole and compared with fixture_file, so they must name files of
    // the fixture. Paths in not_found need not: some name what a walk would reach if it followed a
    // loop.
    std::vector<std::string> found;
    std::vector<std::string> not_found;
};

// The name of a record of VX05_PCM that stands in its second sector.
std::string name_in_second_sector() {
    // A record's offset counts from the start of the image, so offset / 2048 is the sector it
    // stands in. The version is cut from the name, so that "0521.MUS;1" would give "0521.MUS".
    const Directory directory = subdirectory(plain_iso(), "VX05_PCM");
    for (const RecordAt& record :
         directory_records(plain_iso(), directory.sector, directory.size)) {
        if (record.offset / 2048 == directory.sector + 1) {
            return record.name.substr(0, record.name.find(';'));
        }
    }
    // The damages below need a directory of at least two sectors to tell a walk that stops from
    // one that goes on at the next sector. A fixture that shrank below that must fail loudly here.
    throw std::logic_error("VX05_PCM has one sector");
}

// Built on first call, as the table needs a name taken from the fixture image. later has to be
// declared before damages, whose rows copy it. In several rows a damaged record hides the whole
// directory: 0521.MUS stands before 0522.MUS, yet damage to 0522.MUS's record makes both
// unfindable.
const std::vector<DirectoryDamage>& directory_damages() {
    static const std::string later = "VX05_PCM/" + name_in_second_sector();
    static const std::vector<DirectoryDamage> damages = {
        {"record_overruns_its_sector",
         [](Bytes& iso) {
             // The last record of the first sector reaches into the second, up
             // to the second's second record, as if it went on from there.
             const Directory d = subdirectory(iso, "VX05_PCM");
             std::size_t last = 0;
             std::size_t next = 0;
             for (const RecordAt& record : directory_records(iso, d.sector, d.size)) {
                 // last ends up as the final record that starts in the first sector. next is set
                 // once, from the second sector's first record: its offset plus its length byte is
                 // where the second record starts.
                 if (record.offset / 2048 == d.sector) {
                     last = record.offset;
                 } else if (next == 0) {
                     next = record.offset + iso[record.offset];
                 }
             }
             // The length is a single byte, so this works only while next - last is at most 255.
             // The false length lands on a real record boundary, so a walk that trusted it would
             // meet sound records and notice nothing.
             iso[last] = static_cast<unsigned char>(next - last);
         },
         {"0F80.MUS", "END_PCM/0001.MUS"},
         {"VX05_PCM/0521.MUS", later}},
        {"name_overruns_its_record",
         [](Bytes& iso) {
             // Byte 32 holds the length of the name, which starts at byte 33. A length of 200 runs
             // far past a record made for the 10 characters of "0522.MUS;1".
             iso[record_in(iso, subdirectory(iso, "VX05_PCM"), "0522.MUS;1").offset + 32] = 200;
         },
         {"END_PCM/0001.MUS"},
         {"VX05_PCM/0521.MUS", "VX05_PCM/0522.MUS", later}},
        {"record_shorter_than_its_fields",
         [](Bytes& iso) {
             // The fixed fields take 33 bytes before the name, so a length of 20 ends inside them.
             iso[record_in(iso, subdirectory(iso, "VX05_PCM"), "0522.MUS;1").offset] = 20;
         },
         {"0F80.MUS"},
         {"VX05_PCM/0521.MUS", later}},
        {"directory_extent_beyond_the_image",
         [](Bytes& iso) {
             // Just the one directory is sent away. The root's other records stay sound, so the
             // files beside and under them must still be found.
             put_le32_both(iso, record_in(iso, root_of(iso), "VX05_PCM").offset + 2, 0xffffff);
         },
         {"0F80.MUS", "END_PCM/0001.MUS"},
         {"VX05_PCM/0521.MUS"}},
        {"directory_size_beyond_the_image",
         [](Bytes& iso) {
             // The extent still starts at the right sector, so 0521.MUS's record is there to be
             // read. The directory is nevertheless expected to be refused as a whole, because its
             // stated end lies outside the image.
             put_le32_both(iso, record_in(iso, root_of(iso), "VX05_PCM").offset + 10, 0x7fffffff);
         },
         {"0F80.MUS"},
         {"VX05_PCM/0521.MUS"}},
        {"directory_points_to_itself",
         [](Bytes& iso) {
             // VX05_PCM now has the root's extent and size, so a walk that followed it would see
             // 0F80.MUS under it, and again under VX05_PCM/VX05_PCM, without end. The expected
             // answer is that none of these paths exist.
             const std::size_t record = record_in(iso, root_of(iso), "VX05_PCM").offset;
             put_le32_both(iso, record + 2, root_of(iso).sector);
             put_le32_both(iso, record + 10, root_of(iso).size);
         },
         {"0F80.MUS", "END_PCM/0001.MUS"},
         {"VX05_PCM/0F80.MUS", "VX05_PCM/VX05_PCM/0F80.MUS", "VX05_PCM/0521.MUS"}},
        {"subdirectory_leads_back_to_its_parent",
         [](Bytes& iso) {
             const std::size_t record =
                 record_in(iso, subdirectory(iso, "END_PCM"), "0000.MUS;1").offset;
             put_le32_both(iso, record + 2, root_of(iso).sector);
             put_le32_both(iso, record + 10, root_of(iso).size);
             // Bit 0x02 of the flags at byte 25 marks a directory. Without it 0000.MUS would stay
             // a file that merely has the root's bytes as content, and there would be no loop to
             // follow.
             iso[record + 25] |= 0x02;
         },
         {"END_PCM/0001.MUS", "0F80.MUS"},
         {"END_PCM/0000.MUS", "END_PCM/0000.MUS/0F80.MUS", "END_PCM/0000.MUS/END_PCM/0001.MUS"}},
        {"zero_length_byte_ends_the_sector",
         [](Bytes& iso) {
             // A zero length means that no more records follow in this sector, which is how ISO
             // 9660 pads a sector's end. So 0521.MUS and 0522.MUS behind it vanish, but the walk
             // goes on at the next sector and finds later. Unlike the bad lengths above, this does
             // not spoil the directory.
             iso[record_in(iso, subdirectory(iso, "VX05_PCM"), "0521.MUS;1").offset] = 0;
         },
         {later, "0F80.MUS"},
         {"VX05_PCM/0521.MUS", "VX05_PCM/0522.MUS"}},
        {"file_after_an_extended_attribute_record",
         [](Bytes& iso) {
             const std::size_t record = record_in(iso, root_of(iso), "0F80.MUS;1").offset;
             // Byte 1 of the record counts the sectors of the extended attribute record that stand
             // before the data. The extent moves back by 2 and the count becomes 2, so the data
             // starts where it did and the content must read unchanged.
             put_le32_both(iso, record + 2, le32_at(iso, record + 2) - 2);
             iso[record + 1] = 2;
         },
         {"0F80.MUS"},
         {}},
        {"associated_file",
         [](Bytes& iso) { iso[record_in(iso, root_of(iso), "0F80.MUS;1").offset + 25] |= 0x04; },
         {"README"},
         {"0F80.MUS"}},
        {"file_in_several_extents",
         [](Bytes& iso) { iso[record_in(iso, root_of(iso), "0F80.MUS;1").offset + 25] |= 0x80; },
         {"README"},
         {"0F80.MUS"}},
        {"interleaved_file",
         [](Bytes& iso) {
             const std::size_t record = record_in(iso, root_of(iso), "0F80.MUS;1").offset;
             // Bytes 26 and 27 are the file unit size and the interleave gap; nonzero values say
             // that the file's sectors alternate with others. Read as one run it would give wrong
             // bytes, so the file is expected not to be found.
             iso[record + 26] = 1;
             iso[record + 27] = 1;
         },
         {"README"},
         {"0F80.MUS"}},
        {"directory_of_zeros",
         [](Bytes& iso) {
             const Directory d = subdirectory(iso, "VX05_PCM");
             // The directory keeps its place and size, but its sectors start with a zero length,
             // so the walk passes through both of them without meeting a record.
             std::fill(iso.begin() + d.sector * 2048, iso.begin() + d.sector * 2048 + d.size, 0);
         },
         {"END_PCM/0001.MUS"},
         {"VX05_PCM/0521.MUS", later}},
    };
    return damages;
}

void PrintTo(const DirectoryDamage& c, std::ostream* out) {
    *out << c.name;
}

class DamagedDirectories : public testing::TestWithParam<DirectoryDamage> {};

// Opening must succeed in every row: the damage lies in directories, below the descriptor that
// open_volume judges. Finding a path is not enough either, as its content is compared byte for
// byte.
TEST_P(DamagedDirectories, AreNotFoundWhereTheDamageLies) {
    MemoryFile image{plain_iso()};
    GetParam().patch(image.bytes);
    const auto volume = open_iso(image);
    ASSERT_TRUE(volume);
    for (const std::string& path : GetParam().found) {
        const auto extent = find_file(*volume, path_names(path));
        ASSERT_TRUE(extent) << path;
        const Bytes& content = fixture_file(path).content;
        Bytes buffer(content.size());
        EXPECT_EQ(read_extent(*volume, *extent, 0, buffer.data(), buffer.size()).bytes,
                  content.size());
        EXPECT_EQ(buffer, content) << path;
    }
    for (const std::string& path : GetParam().not_found) {
        EXPECT_FALSE(find_file(*volume, path_names(path))) << path;
    }
}

INSTANTIATE_TEST_SUITE_P(Records, DamagedDirectories, testing::ValuesIn(directory_damages()),
                         row_name<DirectoryDamage>);

TEST(DamagedFiles, ExtentBeyondTheImageFailsToRead) {
    MemoryFile image{plain_iso()};
    const std::size_t record = record_in(image.bytes, root_of(image.bytes), "0F80.MUS;1").offset;
    put_le32_both(image.bytes, record + 2, 0xffffff);
    const auto volume = open_iso(image);
    // The record is sound apart from its extent, so the lookup succeeds and the bad place shows at
    // the read. A directory with the same extent is not found at all, since the walk has to read
    // it.
    const auto extent = find_file(*volume, {"0F80.MUS"});
    ASSERT_TRUE(extent);
    Bytes buffer(100);
    // Opening and lookup have read from the image already. Setting the count to zero here leaves
    // it to show what read_extent alone asks for.
    image.reads = 0;
    const ImageRead read = read_extent(*volume, *extent, 0, buffer.data(), buffer.size());
    EXPECT_TRUE(read.failed);
    EXPECT_EQ(read.bytes, 0u);
    EXPECT_EQ(image.reads, 0u) << "asked the host for bytes outside the image";
}

TEST(DamagedFiles, SizeBeyondTheImageReadsToTheImageEndThenFails) {
    MemoryFile image{plain_iso()};
    const std::size_t record = record_in(image.bytes, root_of(image.bytes), "0F80.MUS;1").offset;
    // The size is close to 4 GiB while the extent still starts inside the image. The read must
    // give what there is and then report a failure, not pass the short result off as the whole
    // file.
    put_le32_both(image.bytes, record + 10, 0xfffffff0);
    const auto volume = open_iso(image);
    const auto extent = find_file(*volume, {"0F80.MUS"});
    ASSERT_TRUE(extent);
    const WholeRead whole = read_whole(*volume, *extent, 1 << 16);
    EXPECT_TRUE(whole.failed);
    // Widened before the multiplication, since a sector number times 2048 can exceed 32 bits.
    const std::size_t start = std::size_t{le32_at(image.bytes, record + 2)} * 2048;
    ASSERT_EQ(whole.bytes.size(), image.bytes.size() - start);
    EXPECT_TRUE(std::equal(whole.bytes.begin(), whole.bytes.end(), image.bytes.begin() + start));
}

TEST(DamagedFiles, WalkDeeperThanAnyDiscIsNotFound) {
    // 40 directories one in the other, a file at depth 31 and one at 40.
    std::string path;
    std::vector<FixtureFile> files;
    for (int depth = 1; depth <= 40; ++depth) {
        // The path grows by one directory each round: "D1/", "D1/D2/" and so on. files[0] thus
        // lies below 31 directories and files[1] below 40.
        path.append("D").append(std::to_string(depth)).append("/");
        if (depth == 31 || depth == 40) {
            files.push_back({path + "F.MUS", bytes_of("deep")});
        }
    }
    // -D keeps xorriso from moving deep directories up to a shallower place, which would hide the
    // depth under test.
    MemoryFile image{xorriso_image(files, "--norock -D")};
    const auto volume = open_iso(image);
    ASSERT_TRUE(volume);
    // The limit on depth must lie somewhere from 31 to 39 directories; the test does not pin it
    // down further.
    EXPECT_TRUE(find_file(*volume, path_names(files[0].path)));
    EXPECT_FALSE(find_file(*volume, path_names(files[1].path)));
}

struct VolumeDamage {
    const char* name;
    std::function<void(Bytes&)> patch;
};
// Each row breaks one thing that open_volume has to check. The block size is little-endian, so
// 0x00 0x02 is 512, and "CD001" becomes "CD002" at byte 5. The last row cuts the image 1000 bytes
// into the descriptor's sector: the root record at 156 is still there, but the sector is not
// whole.
const VolumeDamage volume_damages[] = {
    {"block_size_512",
     [](Bytes& iso) { iso[descriptor + 128] = 0x00, iso[descriptor + 129] = 0x02; }},
    {"descriptor_type_2", [](Bytes& iso) { iso[descriptor] = 2; }},
    {"descriptor_version_2", [](Bytes& iso) { iso[descriptor + 6] = 2; }},
    {"standard_identifier", [](Bytes& iso) { iso[descriptor + 5] = '2'; }},
    {"root_record_too_short", [](Bytes& iso) { iso[root_record] = 20; }},
    {"root_not_a_directory", [](Bytes& iso) { iso[root_record + 25] = 0; }},
    {"root_extent_beyond_the_image",
     [](Bytes& iso) { put_le32_both(iso, root_record + 2, 0xfffff000); }},
    {"root_size_beyond_the_image",
     [](Bytes& iso) { put_le32_both(iso, root_record + 10, 0xfffff000); }},
    {"root_of_no_bytes", [](Bytes& iso) { put_le32_both(iso, root_record + 10, 0); }},
    {"image_ends_before_the_descriptor", [](Bytes& iso) { iso.resize(descriptor + 1000); }},
};

void PrintTo(const VolumeDamage& c, std::ostream* out) {
    *out << c.name;
}

class DamagedVolumes : public testing::TestWithParam<VolumeDamage> {};

TEST_P(DamagedVolumes, OpenNoVolume) {
    MemoryFile image{plain_iso()};
    GetParam().patch(image.bytes);
    EXPECT_FALSE(open_iso(image));
}

INSTANTIATE_TEST_SUITE_P(Descriptors, DamagedVolumes, testing::ValuesIn(volume_damages),
                         row_name<VolumeDamage>);

TEST(ForeignFiles, OpenNoVolumeUnderAnyLayout) {
    // A fixed seed gives the same garbage on every run, so a failure can be repeated.
    std::mt19937 random(11);
    MemoryFile garbage{Bytes(1 << 20)};
    for (auto& byte : garbage.bytes) {
        byte = static_cast<unsigned char>(random());
    }
    MemoryFile empty{};
    MemoryFile text{bytes_of(std::string(200000, 'a'))};
    MemoryFile iso{plain_iso()};
    const DataTrack tracks[] = {
        {{2048, 0}, 0}, {{2352, 16}, 0}, {{2352, 24}, 0}, {{2448, 16}, 0}, {{2448, 24}, 0}};
    for (MemoryFile* file : {&garbage, &empty, &text}) {
        // Two ways in: find_data_track has to work out a layout by itself, while open_volume is
        // told one and must refuse it when no descriptor stands where that layout puts it.
        EXPECT_FALSE(find_data_track(reader_of(*file)));
        for (const DataTrack& track : tracks) {
            EXPECT_FALSE(open_volume(reader_of(*file), track));
        }
    }
    // A raw image whose descriptor's sector lacks its sync pattern.
    MemoryFile unsynced{raw_track(plain_iso(), {DataMode::mode1, false})};
    // A sync pattern is 00, ten bytes FF and 00 again, so byte 5 of sector 16 was an FF. The
    // descriptor in that sector is untouched; the broken pattern alone must rule the image out.
    unsynced.bytes[16 * 2352 + 5] = 0;
    EXPECT_FALSE(find_data_track(reader_of(unsynced)));
    // An ISO under a raw layout, a layout no sector has, a start past the end.
    for (const DataTrack& track : std::vector<DataTrack>{{{2352, 16}, 0},
                                                         {{2448, 24}, 0},
                                                         {{2336, 8}, 0},
                                                         {{2352, 400}, 0},
                                                         {{2048, 0}, 1u << 30}}) {
        // Under a stride of 2352 with data at 16, sector 16 would be looked for at byte 37648,
        // while the ISO has it at 32768. The last row starts at 1 GiB.
        EXPECT_FALSE(open_volume(reader_of(iso), track));
    }
}

// Random records under a valid descriptor: whatever the walk meets, it ends.
TEST(ForeignFiles, RandomDirectoriesEndInAnAnswer) {
    std::mt19937 random(5);
    const Bytes& iso = plain_iso();
    const Directory root = root_of(iso);
    const Directory vx05 = subdirectory(iso, "VX05_PCM");
    int opened = 0;
    for (int round = 0; round < 300; ++round) {
        MemoryFile image{iso};
        // Scramble a few bytes of the root and of VX05_PCM's records.
        for (int i = 0; i < 1 + round % 16; ++i) {
            // Both places were taken from the undamaged ISO, so the scrambling stays within these
            // two extents even after an earlier byte has hit the record of VX05_PCM.
            const Directory d = random() % 2 ? root : vx05;
            image.bytes[d.sector * 2048 + random() % d.size] = static_cast<unsigned char>(random());
        }
        const auto volume = open_iso(image);
        if (!volume) {
            continue;
        }
        ++opened;
        for (const FixtureFile& file : fixture_files()) {
            if (const auto extent = find_file(*volume, path_names(file.path))) {
                // The result is not looked at: a scrambled record may send the read anywhere. What
                // counts is that it returns.
                read_whole(*volume, *extent, 1 << 16);
            }
        }
    }
    // The scrambled bytes lie in directory extents, not in the descriptor or its root record, so
    // each round must open. Without this count, rounds skipped above would go unnoticed.
    EXPECT_EQ(opened, 300);
}

// Descriptors that lie: offsets and counts past their file's end, sizes that
// overflow, a footer that points at itself. Each gives no place, or one that
// the data file's content then has to bear out; none reads outside its file.
struct DamagedDescriptor {
    const char* name;
    // A plain function pointer, so the lambdas in the tables cannot capture. They change a copy of
    // a good descriptor in place.
    void (*damage)(std::string& bytes);
};

// Writes the lowest byte first: 2336 in 2 bytes is 0x20 0x09. at() throws if the field lies past
// the end, so a wrong offset in a table shows up instead of damaging memory. count must be at most
// 8, the bytes of value.
void put_le_at(std::string& bytes, std::size_t at, std::uint64_t value, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        bytes.at(at + i) = static_cast<char>(value >> (8 * i));
    }
}

constexpr std::size_t mds_session = 0x58;
// The session block takes 24 bytes and three blocks of 80 stand before the track's own, so it
// starts at 88 + 24 + 240 = 352.
constexpr std::size_t mds_track_1 = mds_session + 24 + 3 * 80;

// Offsets are chosen at the edges of number types: 0 - 2352 is a negative number if read as
// signed, and 1 << 32 becomes 0 if cut to 32 bits, which would look like a valid start.
const DamagedDescriptor damaged_alcohol[] = {
    {"cut_inside_the_header", [](std::string& b) { b.resize(60); }},
    {"cut_inside_the_track_block", [](std::string& b) { b.resize(mds_track_1 + 30); }},
    {"sessions_past_the_end", [](std::string& b) { put_le_at(b, 0x50, 0xFFFFFF00, 4); }},
    {"many_sessions", [](std::string& b) { put_le_at(b, 0x14, 0xFFFF, 2); }},
    {"track_blocks_past_the_end", [](std::string& b) { put_le_at(b, mds_session + 20, ~0u, 4); }},
    {"no_data_track", [](std::string& b) { b[mds_track_1] = static_cast<char>(0xA9); }},
    {"offset_past_any_file", [](std::string& b) { put_le_at(b, mds_track_1 + 40, ~0ull, 8); }},
    {"sector_size_of_no_layout", [](std::string& b) { put_le_at(b, mds_track_1 + 16, 2336, 2); }},
    {"sector_size_0", [](std::string& b) { put_le_at(b, mds_track_1 + 16, 0, 2); }},
    {"offset_negative",
     [](std::string& b) { put_le_at(b, mds_track_1 + 40, std::uint64_t{0} - 2352, 8); }},
    {"offset_above_4_gib",
     [](std::string& b) { put_le_at(b, mds_track_1 + 40, std::uint64_t{1} << 32, 8); }},
    {"offset_of_the_largest_signed_number",
     [](std::string& b) { put_le_at(b, mds_track_1 + 40, INT64_MAX, 8); }},
    {"track_blocks_at_the_header", [](std::string& b) { put_le_at(b, mds_session + 20, 0, 4); }},
    {"sessions_at_the_track_block", [](std::string& b) { put_le_at(b, 0x50, mds_track_1, 4); }},
    {"session_at_itself_and_its_blocks_at_it",
     [](std::string& b) {
         put_le_at(b, 0x50, mds_session, 4);
         // The session's own bytes now also serve as its track blocks, so the two structures
         // overlap.
         put_le_at(b, mds_session + 20, mds_session, 4);
     }},
    {"blocks_past_the_track_into_the_footer",
     [](std::string& b) { b[mds_session + 10] = static_cast<char>(0xFF); }},
    // The block before the track's says the same track at the same place.
    {"two_blocks_of_one_track",
     [](std::string& b) { b.replace(mds_track_1 - 80, 80, b.substr(mds_track_1, 80)); }},
};

// The numbers in this format are big-endian, and the footer is the last 12 bytes, of which the
// final 8 are the offset of the chunks. rfind takes the last "DAOX", as the track's data before it
// could contain the same letters. Index 1 of the track is at 8 + 22 + 26 from there.
const DamagedDescriptor damaged_nero[] = {
    {"footer_past_the_end", [](std::string& b) { put_le_at(b, b.size() - 8, ~0ull, 8); }},
    {"footer_at_itself",
     [](std::string& b) {
         const std::uint64_t at = b.size() - 12;
         for (int i = 0; i < 8; ++i) {
             // Fills the offset from the last byte backwards, lowest byte first, which leaves it
             // big-endian. The footer then names its own start as the place of the chunks.
             b[b.size() - 1 - i] = static_cast<char>(at >> (8 * i));
         }
     }},
    {"chunk_size_past_the_end",
     [](std::string& b) { b.replace(b.rfind("DAOX") + 4, 4, "\xFF\xFF\xFF\xF0"); }},
    {"chunk_of_no_size",
     [](std::string& b) { b.replace(b.rfind("DAOX") + 4, 4, std::string(4, '\0')); }},
    {"index_past_the_end",
     [](std::string& b) { b.replace(b.rfind("DAOX") + 8 + 22 + 26, 8, std::string(8, '\xFF')); }},
    {"cut_before_the_chunks", [](std::string& b) { b.erase(b.rfind("DAOX"), 20); }},
    // NERO and a 32-bit offset of its own 8 bytes.
    {"footer_of_32_bits_at_itself",
     [](std::string& b) {
         b.resize(b.size() - 12);
         // With the old 12-byte footer removed, the end of the string is where the new one starts,
         // so this is the footer's own offset.
         const std::uint64_t at = b.size();
         b += "NERO";
         for (int i = 3; i >= 0; --i) {
             b += static_cast<char>(at >> (8 * i));
         }
     }},
    // More chunks of no size before the track's than any image has.
    {"run_of_empty_chunks",
     [](std::string& b) {
         std::string empty;
         for (int i = 0; i < 100; ++i) {
             // The explicit length of 8 keeps the four zero bytes, at which the string would
             // otherwise end. A hundred such chunks add 800 bytes.
             empty += std::string("ETN2\0\0\0\0", 8);
         }
         b.insert(b.rfind("DAOX"), empty);
     }},
    {"index_of_minus_one_sector",
     [](std::string& b) {
         // As a big-endian signed number this is -2352, one raw sector before the file's start.
         b.replace(b.rfind("DAOX") + 8 + 22 + 26, 8, "\xFF\xFF\xFF\xFF\xFF\xFF\xF6\xD0");
     }},
    {"index_above_4_gib",
     [](std::string& b) {
         // This is 2 to the power of 32, whose lower 32 bits are zero. A reader that dropped the
         // upper half would take it for offset 0.
         b.replace(b.rfind("DAOX") + 8 + 22 + 26, 8, std::string("\0\0\0\x01\0\0\0\0", 8));
     }},
};

TEST(DamagedDescriptors, AlcoholEndsInAPlaceOrNone) {
    const Bytes track = raw_track(plain_iso(), {DataMode::mode1, false});
    MemoryFile mdf{track};
    const std::string good =
        test::alcohol_descriptor(0xAA, 2352, 0, static_cast<std::uint32_t>(track.size() / 2352));
    for (const DamagedDescriptor& c : damaged_alcohol) {
        SCOPED_TRACE(c.name);
        // Each row starts from the good descriptor again, so the damages do not add up.
        std::string bytes = good;
        c.damage(bytes);
        MemoryFile descriptor{bytes_of(bytes)};
        const std::optional<TrackPlace> place = parse_alcohol_descriptor(reader_of(descriptor));
        // The .mdf's own content still shows its track, wherever the
        // descriptor sends the look first.
        const std::optional<DataTrack> found =
            locate_data_track(reader_of(mdf), place.value_or(TrackPlace{0, 0}));
        // The track starts at byte 0 of this .mdf, so a descriptor that gives no place, or one
        // that holds no volume, must still end at start 0 with the stride of 2352.
        ASSERT_TRUE(found);
        EXPECT_EQ(found->layout.stride, 2352u);
        EXPECT_EQ(found->start, 0u);
    }
}

TEST(DamagedDescriptors, NeroFindsItsTrackOrNothing) {
    const Bytes track = raw_track(plain_iso(), {DataMode::mode1, false});
    const std::string good =
        test::nero_image(std::string(track.begin(), track.end()), 2352, test::NeroChunks::dao_v2);
    for (const DamagedDescriptor& c : damaged_nero) {
        SCOPED_TRACE(c.name);
        std::string bytes = good;
        c.damage(bytes);
        MemoryFile nrg{bytes_of(bytes)};
        const std::optional<DataTrack> found = find_nero_data_track(reader_of(nrg));
        // Damage to the footer can leave a file that is no longer recognised as Nero, and then no
        // track may be reported. If it is still recognised, the track must be found whatever its
        // chunks say, at its true place behind 150 sectors of pregap, byte 352800.
        if (is_nero_image(reader_of(nrg))) {
            ASSERT_TRUE(found);
            EXPECT_EQ(found->start, 150u * 2352);
        } else {
            EXPECT_FALSE(found);
        }
    }
}

TEST(DamagedDescriptors, CloneCdWithoutAUsableIndex) {
    // The indexes are one too large for 64 bits, a negative one, 2 to the power of 32 as the first
    // past 32 bits, and a hexadecimal one. The last three texts have no index, no track, and a
    // heading cut short.
    for (const char* text : {"[CloneCD]\n[TRACK 1]\nMODE=1\nINDEX 1=99999999999999999999\n",
                             "[CloneCD]\n[TRACK 1]\nMODE=1\nINDEX 1=-5\n",
                             "[CloneCD]\n[TRACK 1]\nMODE=1\nINDEX 1=4294967296\n",
                             "[CloneCD]\n[TRACK 1]\nMODE=1\nINDEX 1=0x10\n",
                             "[CloneCD]\n[TRACK 1]\nMODE=1\n", "[CloneCD]", "[CloneCD]\n[TRACK"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parse_clonecd_descriptor(text));
    }
    // An index far past the image: nothing there, then the image's own start.
    MemoryFile img{raw_track(plain_iso(), {DataMode::mode1, true})};
    // This index still fits in 32 bits, so the descriptor parses and the result can be
    // dereferenced. It is the search in the image that has to reject the place.
    const auto found =
        locate_data_track(reader_of(img), *parse_clonecd_descriptor("[CloneCD]\n[TRACK 1]\nMODE=1\n"
                                                                    "INDEX 1=999999999\n"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->start, 0u);
    // The descriptor states no sector size, so 2448 has to come from the image's content, even
    // though the place it named was of no use.
    EXPECT_EQ(found->layout.stride, 2448u);
}

}  // namespace
