#include "whole_disc/page.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "catalogue/catalogue.h"
#include "messages/page_texts.h"

static_assert(category_label_count == static_cast<std::size_t>(category_count),
              "a label for every category");
static_assert(bonus_label_count == static_cast<std::size_t>(bonus_answers),
              "a label for every bonus voice");

namespace {

constexpr std::size_t header_bytes = 44;
constexpr std::uint32_t sample_rate = 38000;

std::uint32_t le(const unsigned char* bytes, std::size_t count) {
    std::uint32_t value = 0;
    for (std::size_t i = count; i-- > 0;) {
        value = value << 8 | bytes[i];
    }
    return value;
}

bool is_our_header(const unsigned char* h) {
    return std::memcmp(h, "RIFF", 4) == 0 && std::memcmp(h + 8, "WAVEfmt ", 8) == 0 &&
           le(h + 16, 4) == 16 && le(h + 20, 2) == 1 && le(h + 22, 2) == 1 && le(h + 34, 2) == 16 &&
           std::memcmp(h + 36, "data", 4) == 0;
}

}  // namespace

void WaveScanner::take(const unsigned char* bytes, std::size_t size) {
    summary_.file_bytes += size;
    while (size > 0 && seen_ < header_bytes) {
        header_[seen_++] = *bytes++;
        --size;
    }
    if (!header_read_ && seen_ == header_bytes) {
        header_read_ = true;
        valid_ = is_our_header(header_.data());
        summary_.data_bytes = le(header_.data() + 40, 4);
    }
    if (!header_read_ || !valid_) {
        return;
    }
    const std::uint64_t samples = summary_.data_bytes / 2;
    for (; size > 0; ++bytes, --size, ++seen_) {
        const std::uint64_t at = seen_ - header_bytes;
        if (at >= std::uint64_t{summary_.data_bytes} / 2 * 2) {
            continue;
        }
        if (at % 2 == 0) {
            low_byte_ = *bytes;
            continue;
        }
        const auto value = static_cast<std::int16_t>(static_cast<std::uint16_t>(low_byte_) |
                                                     static_cast<std::uint16_t>(*bytes << 8));
        const int magnitude = value < 0 ? -(value + 1) : value;  // 0..32767
        const std::uint64_t column = at / 2 * waveform_columns / samples;
        const auto peak = static_cast<std::uint8_t>(magnitude >> 7);
        std::uint8_t& kept = summary_.peaks[static_cast<std::size_t>(column)];
        kept = std::max(kept, peak);
    }
}

std::optional<WaveSummary> WaveScanner::finish() {
    if (!header_read_ || !valid_ || seen_ < header_bytes + summary_.data_bytes) {
        return std::nullopt;
    }
    return summary_;
}

std::vector<PageEntry> page_entries() {
    std::vector<PageEntry> entries;
    for (std::int32_t category = 0; category < category_count; ++category) {
        for (std::int32_t number = 1; number <= sample_count(category); ++number) {
            entries.push_back(
                {category, number, build_output_name(category, number).value(), {}, {}});
        }
    }
    return entries;
}

std::string html_escaped(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '\'':
                escaped += "&#39;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

std::string shown_duration(std::uint32_t data_bytes) {
    // Tenths of a second, rounded.
    const std::uint64_t tenths =
        (std::uint64_t{data_bytes} / 2 * 10 + sample_rate / 2) / sample_rate;
    char text[32];
    std::snprintf(text, sizeof text, "%u:%02u.%u", static_cast<unsigned>(tenths / 600),
                  static_cast<unsigned>(tenths / 10 % 60), static_cast<unsigned>(tenths % 10));
    return text;
}

namespace {

std::string shown_size(std::uint64_t bytes) {
    char text[32];
    if (bytes < 1024 * 1024) {
        std::snprintf(text, sizeof text, "%.1f KB", static_cast<double>(bytes) / 1024);
    } else {
        std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1024 * 1024));
    }
    return text;
}

// A pattern's %s filled in order.
std::string filled(std::string_view pattern, std::initializer_list<std::string> pieces) {
    std::string text;
    auto piece = pieces.begin();
    for (std::size_t at = 0; at < pattern.size(); ++at) {
        if (pattern.compare(at, 2, "%s") == 0 && piece != pieces.end()) {
            text += *piece++;
            ++at;
        } else {
            text += pattern[at];
        }
    }
    return text;
}

// A column from the middle line up and down by its peak, in a picture 32
// high; a silent column is a point on the middle line.
std::string waveform(const WaveSummary& wave) {
    std::string path = "M0 16h96";
    char step[32];
    for (std::size_t column = 0; column < waveform_columns; ++column) {
        const unsigned half = (wave.peaks[column] * 15u + 127) / 255;
        std::snprintf(step, sizeof step, "M%zu.5 %uv%u", column, 16 - half, 2 * half);
        path += step;
    }
    return "<svg class=\"wave\" viewBox=\"0 0 96 32\" role=\"img\" aria-label=\"" +
           html_escaped(page_text(PageText::no_waveform)) + "\"><path d=\"" + path + "\"/></svg>";
}

std::string word_of(std::int32_t category) {
    std::string word(output_word(category));
    if (!word.empty() && word.back() == '_') {
        word.pop_back();
    }
    return word;
}

std::string two_digits(std::int32_t number) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", static_cast<int>(number));
    return text;
}

// The label a sample stands under: a bonus voice's character, else nothing
// beyond its category's.
std::string sample_label(const PageEntry& entry) {
    return entry.category == bonus_category ? std::string(bonus_label_utf8(entry.number))
                                            : std::string();
}

std::string sample_item(const PageEntry& entry) {
    const std::string label = sample_label(entry);
    const std::string key =
        word_of(entry.category) + " " + std::to_string(entry.number) + " " + label;
    std::string item = "<li class=\"sample" + std::string(entry.wave ? "" : " missing") +
                       "\" data-key=\"" + html_escaped(key) + "\"><span class=\"number\">" +
                       std::to_string(entry.number) + "</span> ";
    if (!label.empty()) {
        item += "<span class=\"label\">" + html_escaped(label) + "</span> ";
    }
    const std::string name = html_escaped(entry.file_name);
    if (!entry.wave) {
        return item + "<span class=\"file\">" + name + "</span> <span class=\"reason\">" +
               html_escaped(page_text(PageText::missing)) +
               (entry.missing_reason.empty() ? "" : ": " + html_escaped(entry.missing_reason)) +
               "</span></li>\n";
    }
    return item + "<a class=\"file\" href=\"" + name + "\">" + name +
           "</a> <span class=\"duration\">" + shown_duration(entry.wave->data_bytes) +
           "</span> <span class=\"size\">" + shown_size(entry.wave->file_bytes) + "</span> " +
           waveform(*entry.wave) + " <audio preload=\"none\" controls src=\"" + name + "\">" +
           html_escaped(page_text(PageText::player_fallback)) + "</audio></li>\n";
}

constexpr std::string_view style =
    "body{font-family:sans-serif;margin:1em 2em}"
    "ol{list-style:none;padding:0}"
    "li{display:flex;align-items:center;gap:.8em;margin:.2em 0}"
    ".number{width:3em;text-align:right}.file{width:11em}.duration,.size{width:5.5em}"
    "svg.wave{width:192px;height:32px}svg.wave path{stroke:#357;stroke-width:.8;fill:none}"
    ".missing{color:#a33}";

// Shows only the samples whose key, or whose category's key, holds every
// word of the search: a number as a whole word, anything else as a start.
constexpr std::string_view search_script =
    "const find=document.getElementById('find');"
    "const matches=(key,words)=>words.every(w=>key.split(' ').some(k=>"
    "/^[0-9]+$/.test(w)?k===String(Number(w)):k.toLowerCase().startsWith(w)));"
    "find.addEventListener('input',()=>{"
    "const words=find.value.trim().toLowerCase().split(/\\s+/).filter(w=>w);"
    "for(const section of document.querySelectorAll('section.category')){"
    "let shown=0;"
    "for(const item of section.querySelectorAll('li.sample')){"
    "const show=matches(section.dataset.key+' '+item.dataset.key,words);"
    "item.hidden=!show;shown+=show?1:0;}"
    "section.hidden=shown===0;}});";

}  // namespace

std::string disc_page(const std::vector<PageEntry>& entries) {
    std::string page = "<!DOCTYPE html>\n<html lang=\"ja\"><head><meta charset=\"utf-8\"><title>" +
                       html_escaped(page_text(PageText::title)) + "</title><style>" +
                       std::string(style) + "</style></head><body>\n<h1>" +
                       html_escaped(page_text(PageText::title)) + "</h1><p>" +
                       html_escaped(page_text(PageText::heading)) + "</p>\n<label>" +
                       html_escaped(page_text(PageText::search_label)) +
                       " <input id=\"find\" type=\"search\" placeholder=\"" +
                       html_escaped(page_text(PageText::search_placeholder)) + "\"></label>\n";
    for (std::int32_t category = 0; category < category_count; ++category) {
        std::string items;
        std::int32_t written = 0;
        std::int32_t all = 0;
        for (const PageEntry& entry : entries) {
            if (entry.category == category) {
                items += sample_item(entry);
                written += entry.wave ? 1 : 0;
                ++all;
            }
        }
        const std::string label(category_label_utf8(category));
        const std::string word(output_word(category));
        page += "<section class=\"category\" data-key=\"" +
                html_escaped(std::to_string(category) + " " + word_of(category) + " " + label) +
                "\"><h2>" + std::to_string(category) + ": " + html_escaped(label) +
                " <span class=\"word\">" + html_escaped(word) + "</span></h2><p>" +
                html_escaped(filled(page_text(PageText::samples_written),
                                    {std::to_string(written), std::to_string(all)})) +
                "</p>\n<ol>\n" + items + "</ol></section>\n";
    }
    return page + "<script>" + std::string(search_script) + "</script>\n</body></html>\n";
}

std::vector<Playlist> disc_playlists(const std::vector<PageEntry>& entries) {
    std::vector<Playlist> playlists;
    std::string whole =
        "#EXTM3U\n#PLAYLIST:" + std::string(page_text(PageText::whole_disc_title)) + "\n";
    for (std::int32_t category = 0; category < category_count; ++category) {
        std::string text = "#EXTM3U\n";
        for (const PageEntry& entry : entries) {
            if (entry.category != category || !entry.wave) {
                continue;
            }
            const std::uint32_t seconds =
                (entry.wave->data_bytes / 2 + sample_rate / 2) / sample_rate;
            std::string label =
                std::string(category_label_utf8(category)) + " " + std::to_string(entry.number);
            if (entry.category == bonus_category) {
                label += " " + std::string(bonus_label_utf8(entry.number));
            }
            const std::string lines =
                "#EXTINF:" + std::to_string(seconds) + "," + label + "\n" + entry.file_name + "\n";
            text += lines;
            whole += lines;
        }
        playlists.push_back({two_digits(category) + "-" + word_of(category) + ".m3u8", text});
    }
    playlists.push_back({"whole-disc.m3u8", whole});
    return playlists;
}
