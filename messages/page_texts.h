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
    not_in_folder,       // why a sample is missing: no file of its name
    not_a_wave,          // a file of its name that is no WAVE file as written
    playlist_link,       // a category's playlist, as the page links it
    whole_disc_link,     // the whole disc's playlist, as the page links it
    // The files written, beside the WAVE files.
    page_file,
    playlist_file,  // the category's number in two digits, its word
    whole_disc_playlist,
};
std::string_view page_text(PageText text);

// As many as the menus have entries.
constexpr std::size_t category_label_count = 15;
constexpr std::size_t bonus_label_count = 9;
// The category's menu label, as the dialogue shows it, such as オゼ音声.
std::string_view category_label_utf8(std::int32_t category);
// The bonus voice of an answer 1..9: its character, as the bonus menu shows it.
std::string_view bonus_label_utf8(std::int32_t answer);
