// The fixed knowledge of the game disc: its categories, the rule that maps a
// category's sample number to a disc file, and the two names built from them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "messages/messages.h"

constexpr std::int32_t category_count = 15;

// The bonus voices: their category asks for one of this many characters, and
// each answer is a range of one sample.
constexpr std::int32_t bonus_category = 13;
constexpr std::int32_t bonus_answers = 9;

// Where one sample lies on the disc. The bank prefix and the code written as
// two hexadecimal digits form the four-character stem of its file name.
struct DiscLocation {
    int directory_index;           // 0..12
    std::string_view bank_prefix;  // "00".."0F"
    int code;                      // 0..255
};

// Defined for categories 0..14.
std::int32_t sample_count(std::int32_t category);
std::string_view output_word(std::int32_t category);

// Defined for categories 0..14 and sample numbers 1..sample_count(category).
DiscLocation map_sample(std::int32_t category, std::int32_t sample_number);

// The disc path, such as q:\VX05_PCM\0521.MUS. The drive letter is placed as it
// came, whatever it is. The memory failure when no storage can be had.
OrFailure<std::string> build_source_path(char drive_letter, int directory_index,
                                         std::string_view bank_prefix, int code);

// The WAVE file name in the current directory, such as oze_017.wav; sample
// numbers 0..999 are written as three digits. The memory failure when no
// storage can be had.
OrFailure<std::string> build_output_name(std::int32_t category, std::int32_t sample_number);

// The disc's folders that hold samples, such as VX05_PCM; the disc's root holds
// some samples too.
std::vector<std::string_view> disc_folder_names();
