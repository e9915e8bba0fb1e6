// The texts of the page and the playlists that vxtract-whole-disc writes
// beside the WAVE files, in UTF-8, the pages' and playlists' encoding.
#pragma once

#include <cstdint>
#include <string_view>

enum class PageText {
    title,               // of the page
    heading,             // above the categories
    search_label,        // the search field's label
    search_placeholder,  // its hint
    samples_written,     // %s of %s samples
    missing,             // a sample that was not written
    no_waveform,         // the waveform's text for a reader without pictures
    player_fallback,     // the player's text for a browser without audio
    whole_disc_title,    // of the whole disc's playlist
};
std::string_view page_text(PageText text);

// As many as the menus have entries.
constexpr std::size_t category_label_count = 15;
constexpr std::size_t bonus_label_count = 9;
// The category's menu label, as the dialogue shows it, such as オゼ音声.
std::string_view category_label_utf8(std::int32_t category);
// The bonus voice of an answer 1..9: its character, as the bonus menu shows it.
std::string_view bonus_label_utf8(std::int32_t answer);
