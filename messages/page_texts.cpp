/*
 * Supplies the fixed wording of the page and playlists, and the menu labels in UTF-8. Texts are
 * chosen by enumerator through a switch, labels by position in two constant tables. Everything
 * returned is a view of a string literal, so it stays valid for the whole run and nobody has to
 * free it.
 */
#include "messages/page_texts.h"

#include <array>

std::string_view page_text(PageText text) {
    switch (text) {
        case PageText::title:
            return "The disc's voices";
        case PageText::heading:
            return "Every sample of the disc, in the order of the game's menu";
        case PageText::search_label:
            return "Find";
        case PageText::search_placeholder:
            return "a category, a word or a number";
        case PageText::samples_written:
            // Handed out as a pattern; filling in both marks is left to the caller, as with
            // playlist_file.
            return "%s of %s samples";
        case PageText::missing:
            return "not written";
        case PageText::no_waveform:
            return "waveform";
        case PageText::player_fallback:
            return "play";
        case PageText::whole_disc_title:
            return "the whole disc";
        case PageText::not_in_folder:
            return "no such file in the folder";
        case PageText::not_a_wave:
            return "the file of its name is no WAVE file of vxtract's";
        case PageText::playlist_link:
            return "playlist";
        case PageText::whole_disc_link:
            return "the whole disc as a playlist";
        case PageText::page_file:
            return "index.html";
        case PageText::playlist_file:
            return "%s-%s.m3u8";
        case PageText::whole_disc_playlist:
            return "whole-disc.m3u8";
    }
    return {};
}

namespace {

// The entries of the category menu and of the bonus menu.
constexpr std::array<std::string_view, category_label_count> category_labels{{
    u8"タヴィラ音声",
    u8"ペルネ音声",
    u8"ビッセ音声",
    u8"ルファ音声",
    u8"ケシロ音声",
    u8"オゼ音声",
    u8"サノハ音声",
    u8"ドルカ音声",
    u8"魔王音声",
    u8"妖精（その他）音声",
    u8"各種効果音",
    u8"エンディング音声",
    u8"オープニング音声",
    u8"おまけ音声",
    u8"あいさつ音声",
}};

// The order is not that of the categories: index 7 is 妖精 here but ドルカ音声 there, so an index into
// one table must not be used for the other.
constexpr std::array<std::string_view, bonus_label_count> bonus_labels{{
    u8"タヴィラ",
    u8"ペルネ",
    u8"ミラビッセ",
    u8"ルファ",
    u8"ケシロ",
    u8"オゼ",
    u8"サノハ",
    u8"妖精",
    u8"ドルカ",
}};

}  // namespace

// Categories count from 0, so 5 gives オゼ音声. A negative number becomes a huge index, and at throws
// std::out_of_range for it as for 15 and above.
std::string_view category_label_utf8(std::int32_t category) {
    return category_labels.at(static_cast<std::size_t>(category));
}

// Answers count from 1, hence the subtraction: 6 reads index 5, オゼ. Answers 0 and 10 both make at
// throw.
std::string_view bonus_label_utf8(std::int32_t answer) {
    return bonus_labels.at(static_cast<std::size_t>(answer - 1));
}
