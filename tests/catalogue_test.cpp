/*
 * Holds the catalogue's mapping and name building to tables written out by hand, then to
 * properties of the mapping as a whole. The tables list where runs of sample numbers lie on the
 * disc and what the categories' output names are. The sweeps instead take their ranges from
 * category_count and sample_count, pass the mapped location on to build_source_path, and look for
 * gaps and collisions among the results. The two name builders are also tried alone, with
 * arguments that the mapping does not give.
 */
#include "catalogue/catalogue.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <tuple>

namespace {

// A run of sample numbers whose codes rise in step with them, so last - first must equal last_code
// - first_code. Category 4's second run has 127 - 83 = 44 and 0x9F - 0x73 = 44. A jump in the
// codes, or a change of bank or directory, starts a new row.
struct ExpectedSegment {
    std::int32_t category;
    std::int32_t first;
    std::int32_t last;
    // Not derivable from the category or the bank: numbers 93 to 101 of category 5 lie in
    // directory 9, and bank "0A" occurs in directories 9 and 6.
    int directory_index;
    const char* bank_prefix;
    int first_code;
    int last_code;
};

// The numbering segments as the disc lays them out, with the codes of their
// first and last numbers.
constexpr ExpectedSegment expected_segments[] = {
    {0, 1, 115, 0, "00", 0x0C, 0x7E},     {1, 1, 114, 1, "01", 0x11, 0x82},
    {2, 1, 122, 2, "02", 0x0E, 0x87},     {2, 123, 124, 2, "0D", 0x00, 0x01},
    {3, 1, 163, 3, "03", 0x11, 0xB3},     {3, 164, 165, 3, "0B", 0x00, 0x01},
    {4, 1, 82, 4, "04", 0x0D, 0x5E},      {4, 83, 127, 4, "04", 0x73, 0x9F},
    {5, 1, 45, 5, "05", 0x11, 0x3D},      {5, 46, 77, 5, "05", 0x4A, 0x69},
    {5, 78, 78, 5, "05", 0x71, 0x71},     {5, 79, 92, 5, "05", 0x7B, 0x88},
    {5, 93, 101, 9, "0A", 0x5F, 0x67},    {6, 1, 109, 6, "06", 0x0E, 0x7A},
    {6, 110, 180, 6, "06", 0x96, 0xDC},   {6, 181, 182, 6, "0C", 0x00, 0x01},
    {7, 1, 28, 7, "07", 0x00, 0x1B},      {7, 29, 92, 7, "07", 0x2A, 0x69},
    {7, 93, 107, 7, "07", 0x77, 0x85},    {8, 1, 57, 8, "08", 0x00, 0x38},
    {8, 58, 59, 8, "08", 0xFE, 0xFF},     {9, 1, 104, 9, "09", 0x00, 0x67},
    {9, 105, 215, 9, "09", 0x91, 0xFF},   {9, 216, 241, 9, "0A", 0x00, 0x19},
    {9, 242, 290, 9, "0A", 0x2E, 0x5E},   {9, 291, 292, 9, "0A", 0xFC, 0xFD},
    {10, 1, 2, 4, "0F", 0x00, 0x01},      {10, 3, 3, 0, "0F", 0x02, 0x02},
    {10, 4, 5, 3, "0F", 0x03, 0x04},      {10, 6, 9, 4, "0F", 0x05, 0x08},
    {10, 10, 11, 6, "0A", 0xFE, 0xFF},    {11, 1, 111, 11, "0E", 0x00, 0x6E},
    {11, 112, 185, 11, "0E", 0x76, 0xBF}, {12, 1, 18, 12, "09", 0x6F, 0x80},
    {13, 1, 9, 12, "0F", 0x80, 0x88},     {14, 1, 10, 12, "0F", 0x89, 0x92},
};

// The count must equal the last number of the category's final segment above, and last_name must
// carry that same number: 292 for category 9 in all three places.
struct ExpectedCategory {
    std::int32_t category;
    const char* word;
    std::int32_t count;
    const char* first_name;
    const char* last_name;
};

constexpr ExpectedCategory expected_categories[] = {
    {0, "tavira_", 115, "tavira_001.wav", "tavira_115.wav"},
    {1, "pelune_", 114, "pelune_001.wav", "pelune_114.wav"},
    {2, "bisse_", 124, "bisse_001.wav", "bisse_124.wav"},
    {3, "lufa_", 165, "lufa_001.wav", "lufa_165.wav"},
    {4, "kesiro_", 127, "kesiro_001.wav", "kesiro_127.wav"},
    {5, "oze_", 101, "oze_001.wav", "oze_101.wav"},
    {6, "sanoha_", 182, "sanoha_001.wav", "sanoha_182.wav"},
    {7, "dolka_", 107, "dolka_001.wav", "dolka_107.wav"},
    {8, "maou_", 59, "maou_001.wav", "maou_059.wav"},
    {9, "yosei_", 292, "yosei_001.wav", "yosei_292.wav"},
    {10, "effect_", 11, "effect_001.wav", "effect_011.wav"},
    {11, "end_", 185, "end_001.wav", "end_185.wav"},
    {12, "opening_", 18, "opening_001.wav", "opening_018.wav"},
    {13, "omake_", 9, "omake_001.wav", "omake_009.wav"},
    {14, "aisatu_", 10, "aisatu_001.wav", "aisatu_010.wav"},
};

TEST(Catalogue, CategoriesHaveTheirWordsCountsAndNames) {
    std::int32_t total = 0;
    for (const ExpectedCategory& expected : expected_categories) {
        SCOPED_TRACE(expected.category);
        EXPECT_EQ(sample_count(expected.category), expected.count);
        EXPECT_EQ(output_word(expected.category), expected.word);
        EXPECT_EQ(build_output_name(expected.category, 1).value(), expected.first_name);
        EXPECT_EQ(build_output_name(expected.category, expected.count).value(), expected.last_name);
        total += sample_count(expected.category);
    }
    // The sum of the counts in the table; the two sweeps below expect the same number of distinct
    // files, so a changed count has to be changed there too.
    EXPECT_EQ(total, 1619);
}

// Every number of every segment, so that both the segment boundaries and the
// run of codes between them are checked.
TEST(Catalogue, EverySampleNumberMapsToItsSegmentsFile) {
    for (const ExpectedSegment& segment : expected_segments) {
        for (std::int32_t number = segment.first; number <= segment.last; ++number) {
            SCOPED_TRACE(testing::Message()
                         << "category " << segment.category << " number " << number);
            DiscLocation location = map_sample(segment.category, number);
            EXPECT_EQ(location.directory_index, segment.directory_index);
            EXPECT_EQ(location.bank_prefix, segment.bank_prefix);
            // Number 50 of category 5 is the fifth of the run that starts at 46, so its code is
            // 0x4A + 4 = 0x4E.
            EXPECT_EQ(location.code, segment.first_code + (number - segment.first));
        }
        // The loop derives codes from first_code alone. This compares the end of the run with a
        // code written down separately, which catches a row whose bounds and codes disagree.
        EXPECT_EQ(map_sample(segment.category, segment.last).code, segment.last_code);
    }
}

// The mapping itself, over every number of every category: each number
// reaches a disc file that no other number reaches, and the numbers just
// outside a category's range reach none.
TEST(Catalogue, SegmentsCoverEachCategoryWithoutGap) {
    std::map<std::string, std::string> reached_by;  // disc path, category and number
    for (std::int32_t category = 0; category < category_count; ++category) {
        // An empty bank prefix is how the mapping answers a number that has no file. For category
        // 0 the numbers tried are 0 and 116.
        for (std::int32_t number : {0, sample_count(category) + 1}) {
            EXPECT_TRUE(map_sample(category, number).bank_prefix.empty())
                << "category " << category << " number " << number;
        }
        for (std::int32_t number = 1; number <= sample_count(category); ++number) {
            const std::string sample =
                "category " + std::to_string(category) + " number " + std::to_string(number);
            DiscLocation location = map_sample(category, number);
            // These two assertions end the test at once, since a path built from a location
            // without a file would only add misleading collisions to the map.
            ASSERT_EQ(location.bank_prefix.size(), 2U) << sample << " reaches no disc file";
            ASSERT_TRUE(location.code >= 0 && location.code <= 255) << sample;
            const std::string path = build_source_path('q', location.directory_index,
                                                       location.bank_prefix, location.code)
                                         .value();
            // emplace leaves an existing entry alone, so on a collision place->second still names
            // the sample that came first and the message can give both.
            auto [place, first] = reached_by.emplace(path, sample);
            EXPECT_TRUE(first) << path << " is reached by " << place->second << " and " << sample;
        }
    }
    EXPECT_EQ(reached_by.size(), 1619U);
}

// Distinct stems are the stronger demand: two files of the same name in different directories
// would have different paths but one stem. Bank and code together therefore identify a sample even
// without its directory.
TEST(Catalogue, AllSamplesAreDistinctFilesWithDistinctStems) {
    std::set<std::string> paths;
    std::set<std::string> stems;
    for (std::int32_t category = 0; category < category_count; ++category) {
        for (std::int32_t number = 1; number <= sample_count(category); ++number) {
            DiscLocation location = map_sample(category, number);
            ASSERT_GE(location.code, 0);
            ASSERT_LE(location.code, 255);
            std::string path = build_source_path('q', location.directory_index,
                                                 location.bank_prefix, location.code)
                                   .value();
            paths.insert(path);
            // The path ends in four stem characters and ".MUS", eight in all. A 20-character path
            // such as "q:\VX05_PCM\0521.MUS" is cut at position 12, which gives "0521".
            stems.insert(path.substr(path.size() - 8, 4));
        }
    }
    EXPECT_EQ(paths.size(), 1619U);
    EXPECT_EQ(stems.size(), 1619U);
}

// The code becomes two uppercase hexadecimal digits after the bank, so 33 under "05" gives "0521".
// Directory 11 has a name of its own, 12 stands for the root and adds no folder, and the others
// tried appear in hexadecimal, 10 as "VX0A_PCM". The drive character is passed through unchanged,
// even a newline or a null.
TEST(Catalogue, SourcePathsAreBuiltCharacterByCharacter) {
    struct Case {
        char drive;
        int directory;
        const char* bank;
        int code;
        // A std::string and not a const char*, because the case with a null drive character needs
        // its length of 20 given; as a C string it would be empty.
        std::string path;
    };
    const Case cases[] = {
        {'q', 5, "05", 33, "q:\\VX05_PCM\\0521.MUS"},
        {'Q', 11, "0E", 0, "Q:\\END_PCM\\0E00.MUS"},
        {'d', 12, "0F", 128, "d:\\0F80.MUS"},
        {'d', 12, "09", 111, "d:\\096F.MUS"},
        {'q', 0, "00", 12, "q:\\VX00_PCM\\000C.MUS"},
        {'q', 7, "07", 10, "q:\\VX07_PCM\\070A.MUS"},
        {'q', 9, "0A", 95, "q:\\VX09_PCM\\0A5F.MUS"},
        {'q', 8, "08", 255, "q:\\VX08_PCM\\08FF.MUS"},
        {'q', 10, "0A", 1, "q:\\VX0A_PCM\\0A01.MUS"},
        {'7', 1, "01", 17, "7:\\VX01_PCM\\0111.MUS"},
        {' ', 2, "02", 16, " :\\VX02_PCM\\0210.MUS"},
        {'\n', 3, "03", 160, "\n:\\VX03_PCM\\03A0.MUS"},
        {'\0', 4, "04", 13, std::string("\0:\\VX04_PCM\\040D.MUS", 20)},
    };
    for (const Case& c : cases) {
        std::string path = build_source_path(c.drive, c.directory, c.bank, c.code).value();
        EXPECT_EQ(path, c.path);
    }
    // Three characters of drive and root plus eight of file name make 11. A folder adds its name
    // and a backslash: 9 more for "VX05_PCM", 8 more for "END_PCM".
    EXPECT_EQ(build_source_path('q', 5, "05", 33).value().size(), 20U);
    EXPECT_EQ(build_source_path('q', 11, "0E", 0).value().size(), 19U);
    EXPECT_EQ(build_source_path('q', 12, "0F", 0).value().size(), 11U);
}

// Numbers are padded with zeros to three digits. The last two cases, 0 and 999, lie outside
// category 14's range of 1 to 10: the name is built without regard to whether such a sample
// exists.
TEST(Catalogue, OutputNamesCarryThreeDigits) {
    const std::tuple<std::int32_t, std::int32_t, const char*> cases[] = {
        {5, 17, "oze_017.wav"},    {9, 292, "yosei_292.wav"},   {12, 18, "opening_018.wav"},
        {11, 1, "end_001.wav"},    {13, 7, "omake_007.wav"},    {0, 9, "tavira_009.wav"},
        {0, 10, "tavira_010.wav"}, {0, 99, "tavira_099.wav"},   {0, 100, "tavira_100.wav"},
        {14, 0, "aisatu_000.wav"}, {14, 999, "aisatu_999.wav"},
    };
    for (const auto& [category, number, name] : cases) {
        EXPECT_EQ(build_output_name(category, number).value(), name);
    }
}

}  // namespace
