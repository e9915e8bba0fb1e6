/*
 * Turns a category and a sample number into a disc path and an output file name, all from constant
 * tables. map_sample finds the segment that holds the number and yields a directory index, a bank
 * prefix and a code, which build_source_path then spells out as a path. build_output_name needs
 * only the category's word and the number. The functions check no ranges, so callers must keep to
 * the categories and numbers that the tables define. Nothing here changes after start-up, so calls
 * may come in any order.
 */
#include "catalogue/catalogue.h"

#include <algorithm>
#include <array>
#include <new>

#include "messages/messages.h"

namespace {

struct Category {
    std::string_view output_word;
    std::int32_t sample_count;
};

// A category's number is its index here, and the segments refer to it by that number, so a new
// order here needs the same change there. A changed sample count needs segments that cover exactly
// the new range.
constexpr std::array<Category, category_count> categories{{
    {"tavira_", 115},
    {"pelune_", 114},
    {"bisse_", 124},
    {"lufa_", 165},
    {"kesiro_", 127},
    {"oze_", 101},
    {"sanoha_", 182},
    {"dolka_", 107},
    {"maou_", 59},
    {"yosei_", 292},
    {"effect_", 11},
    {"end_", 185},
    {"opening_", 18},
    {"omake_", 9},
    {"aisatu_", 10},
}};

// A run of consecutive sample numbers of one category that share a directory,
// a bank and a code rule: code = number + offset, or a fixed code.
struct Segment {
    std::int32_t category;
    std::int32_t first;
    std::int32_t last;
    int directory_index;
    std::string_view bank_prefix;
    // May be negative: numbers 123 and 124 of category 2 have offset -123 and so get codes 0 and
    // 1.
    int offset;
    int fixed_code;  // -1 where the offset applies
};

// Lies outside the codes 0..255, so that 0 could still serve as a fixed code.
constexpr int no_fixed_code = -1;

// In ascending order of category and first number; together they cover every
// category's numbers 1..sample_count without gap or overlap.
constexpr std::array<Segment, 36> segments{{
    {0, 1, 115, 0, "00", 11, no_fixed_code},
    {1, 1, 114, 1, "01", 16, no_fixed_code},
    {2, 1, 122, 2, "02", 13, no_fixed_code},
    {2, 123, 124, 2, "0D", -123, no_fixed_code},
    {3, 1, 163, 3, "03", 16, no_fixed_code},
    {3, 164, 165, 3, "0B", -164, no_fixed_code},
    {4, 1, 82, 4, "04", 12, no_fixed_code},
    {4, 83, 127, 4, "04", 32, no_fixed_code},
    {5, 1, 45, 5, "05", 16, no_fixed_code},
    {5, 46, 77, 5, "05", 28, no_fixed_code},
    {5, 78, 78, 5, "05", 0, 0x71},
    {5, 79, 92, 5, "05", 44, no_fixed_code},
    {5, 93, 101, 9, "0A", 2, no_fixed_code},
    {6, 1, 109, 6, "06", 13, no_fixed_code},
    {6, 110, 180, 6, "06", 40, no_fixed_code},
    {6, 181, 182, 6, "0C", -181, no_fixed_code},
    {7, 1, 28, 7, "07", -1, no_fixed_code},
    {7, 29, 92, 7, "07", 13, no_fixed_code},
    {7, 93, 107, 7, "07", 26, no_fixed_code},
    {8, 1, 57, 8, "08", -1, no_fixed_code},
    {8, 58, 59, 8, "08", 196, no_fixed_code},
    {9, 1, 104, 9, "09", -1, no_fixed_code},
    {9, 105, 215, 9, "09", 40, no_fixed_code},
    {9, 216, 241, 9, "0A", -216, no_fixed_code},
    {9, 242, 290, 9, "0A", -196, no_fixed_code},
    {9, 291, 292, 9, "0A", -39, no_fixed_code},
    {10, 1, 2, 4, "0F", -1, no_fixed_code},
    {10, 3, 3, 0, "0F", -1, no_fixed_code},
    {10, 4, 5, 3, "0F", -1, no_fixed_code},
    {10, 6, 9, 4, "0F", -1, no_fixed_code},
    {10, 10, 11, 6, "0A", 244, no_fixed_code},
    {11, 1, 111, 11, "0E", -1, no_fixed_code},
    {11, 112, 185, 11, "0E", 6, no_fixed_code},
    {12, 1, 18, 12, "09", 110, no_fixed_code},
    {13, 1, 9, 12, "0F", 127, no_fixed_code},
    {14, 1, 10, 12, "0F", 136, no_fixed_code},
}};

// Everything of a disc path between the drive letter and the file's stem.
// Entry 10 is used by no segment but keeps 11 and 12 in their places.
constexpr std::array<std::string_view, 13> directory_strings{{
    ":\\VX00_PCM\\",
    ":\\VX01_PCM\\",
    ":\\VX02_PCM\\",
    ":\\VX03_PCM\\",
    ":\\VX04_PCM\\",
    ":\\VX05_PCM\\",
    ":\\VX06_PCM\\",
    ":\\VX07_PCM\\",
    ":\\VX08_PCM\\",
    ":\\VX09_PCM\\",
    ":\\VX0A_PCM\\",
    ":\\END_PCM\\",
    ":\\",
}};

// Takes 0..15 only; the value indexes the digits unchecked.
char hex_digit(int value) {
    return "0123456789ABCDEF"[value];
}

}  // namespace

std::int32_t sample_count(std::int32_t category) {
    return categories[category].sample_count;
}

std::string_view output_word(std::int32_t category) {
    return categories[category].output_word;
}

// Sample 17 of category 5 falls in the segment 1..45 with offset 16, so its code is 33, in
// directory 5 and bank "05". Sample 93 of the same category lies in directory 9 and bank "0A",
// with code 95.
DiscLocation map_sample(std::int32_t category, std::int32_t sample_number) {
    for (const Segment& segment : segments) {
        if (segment.category == category && segment.first <= sample_number &&
            sample_number <= segment.last) {
            int code = segment.fixed_code == no_fixed_code ? sample_number + segment.offset
                                                           : segment.fixed_code;
            return {segment.directory_index, segment.bank_prefix, code};
        }
    }
    // Callers pass only numbers of the category's range, which the segments cover.
    return {};
}

OrFailure<std::string> build_source_path(char drive_letter, int directory_index,
                                         std::string_view bank_prefix, int code) {
    std::string_view directory = directory_strings[directory_index];
    std::string path;
    try {
        // The 9 are the drive letter, two prefix characters, two digits and ".MUS". With all room
        // reserved here, the appends below need no storage, so this is the only step that has to
        // catch bad_alloc.
        path.reserve(directory.size() + 9);
    } catch (const std::bad_alloc&) {
        return RunFailure{Failure::memory, {}, {}};
    }
    path += drive_letter;
    path += directory;
    path += bank_prefix[0];
    path += bank_prefix[1];
    // Code 33 gives 2 and 1, written "21". A code above 255 would make the first digit run past
    // the table.
    path += hex_digit(code / 16);
    path += hex_digit(code % 16);
    path += ".MUS";
    return path;
}

OrFailure<std::string> build_output_name(std::int32_t category, std::int32_t sample_number) {
    std::string_view word = output_word(category);
    std::string name;
    try {
        // Room for three digits and ".wav", so that the appends outside the try do not allocate.
        name.reserve(word.size() + 7);
    } catch (const std::bad_alloc&) {
        return RunFailure{Failure::memory, {}, {}};
    }
    name += word;
    // For 17 the three digits are 0, 1 and 7, which gives oze_017.wav in category 5.
    name += static_cast<char>('0' + sample_number / 100);
    name += static_cast<char>('0' + sample_number % 100 / 10);
    name += static_cast<char>('0' + sample_number % 10);
    name += ".wav";
    return name;
}

// Goes by the segments rather than the directory table, so an entry that no segment uses is left
// out. The views point into constant tables and stay valid for the whole run.
std::vector<std::string_view> disc_folder_names() {
    std::vector<std::string_view> names;
    for (const Segment& segment : segments) {
        std::string_view directory = directory_strings[segment.directory_index];
        // ":\NAME\" names a folder; ":\" alone is the root.
        std::string_view name = directory.substr(2, directory.size() - 3);
        // Several segments share a directory, and each name is kept once, where it first appears.
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) {
            names.push_back(name);
        }
    }
    return names;
}
