/*
 * Turns the WAVE files of an output folder into an HTML page and playlists. PageMaker holds one
 * entry for each catalogue sample; its reader thread has read_wave pass a file in pieces through
 * WaveScanner, which leaves sizes and peaks in the entry, or else a reason is left there. At the
 * end disc_page and disc_playlists build their texts in memory from the entries, and
 * write_page_files puts them in the folder. The owner and the reader share the entries without a
 * lock, so the order of calls counts: not_written before the read of its range, and write joins
 * the reader before it looks at them.
 */
#include "whole_disc/page.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "catalogue/catalogue.h"
#include "messages/page_texts.h"
#include "platform/host_paths.h"
#include "platform/output.h"
#include "platform/text.h"

static_assert(category_label_count == static_cast<std::size_t>(category_count),
              "a label for every category");
static_assert(bonus_label_count == static_cast<std::size_t>(bonus_answers),
              "a label for every bonus voice");

namespace {

// The samples begin here: 12 bytes of RIFF and WAVE, 24 of the format chunk, 8 of the data chunk's
// name and size. WaveScanner's header_ must be just as long.
constexpr std::size_t header_bytes = 44;
constexpr std::uint32_t sample_rate = 38000;

// A little-endian number of at most four bytes, taken from its last byte down: 10 00 gives 16. The
// test before the decrement ends the loop at 0 without wrapping the unsigned index.
std::uint32_t le(const unsigned char* bytes, std::size_t count) {
    std::uint32_t value = 0;
    for (std::size_t i = count; i-- > 0;) {
        value = value << 8 | bytes[i];
    }
    return value;
}

// Needs all 44 bytes. The format chunk must be 16 bytes long and say PCM (1), one channel and 16
// bits, with the data chunk right behind it; a file with another chunk between the two is refused.
bool is_our_header(const unsigned char* h) {
    return std::memcmp(h, "RIFF", 4) == 0 && std::memcmp(h + 8, "WAVEfmt ", 8) == 0 &&
           le(h + 16, 4) == 16 && le(h + 20, 2) == 1 && le(h + 22, 2) == 1 && le(h + 34, 2) == 16 &&
           std::memcmp(h + 36, "data", 4) == 0;
}

}  // namespace

// The sample where a column ends, the first of the next: sample s lies in
// column s * columns / samples.
std::uint64_t WaveScanner::column_end(std::size_t column) const {
    // Rounded up, as a column ends at the first sample that the division puts in the next one.
    // With 100 samples column 0 ends at (100 + 95) / 96 = 2, so it holds samples 0 and 1. The last
    // column ends at samples_ itself. With fewer than 96 samples some columns end where they begin
    // and stay silent.
    return ((column + 1) * samples_ + waveform_columns - 1) / waveform_columns;
}

// Pieces may be cut anywhere, in the header or in the middle of a sample; what is unfinished waits
// in header_ or low_byte_ for the next call.
void WaveScanner::take(const unsigned char* bytes, std::size_t size) {
    summary_.file_bytes += size;
    while (size > 0 && seen_ < header_bytes) {
        header_[seen_++] = *bytes++;
        --size;
    }
    // Done once, on the piece that completes the header. The first column's end has to be known
    // before scan runs.
    if (!header_read_ && seen_ == header_bytes) {
        header_read_ = true;
        valid_ = is_our_header(header_.data());
        summary_.data_bytes = le(header_.data() + 40, 4);
        samples_ = summary_.data_bytes / 2;
        column_end_ = column_end(0);
    }
    // After a refused header the file's bytes are still counted above, but no sample is looked at.
    if (!header_read_ || !valid_) {
        return;
    }
    // Leaves out an odd last data byte and whatever follows the data, so scan gets no more than
    // samples_ samples in all.
    const std::uint64_t data_end = header_bytes + samples_ * 2;
    // The comparison comes first because the unsigned difference would wrap once seen_ has passed
    // the end of the data.
    std::size_t usable =
        seen_ < data_end ? static_cast<std::size_t>(std::min<std::uint64_t>(size, data_end - seen_))
                         : 0;
    // Counts the bytes past the samples too, as finish compares the total with the declared size.
    // It must follow the line above, which needs the position where this piece starts.
    seen_ += size;
    // Joins a sample split between two pieces. After a first piece of 65 bytes, 44 of them header,
    // 21 are left: ten samples and a low byte, whose high byte opens the next piece.
    if (low_byte_ >= 0 && usable > 0) {
        const unsigned char pair[2] = {static_cast<unsigned char>(low_byte_), *bytes};
        low_byte_ = -1;
        scan(pair, 1);
        ++bytes;
        --usable;
    }
    const std::size_t whole = usable / 2;
    scan(bytes, whole);
    if (usable % 2 != 0) {
        low_byte_ = bytes[usable - 1];
    }
}

// The loudest of the next samples, column by column; a loop the compiler
// turns into vector steps, as the whole disc's samples pass through here.
void WaveScanner::scan(const unsigned char* bytes, std::size_t count) {
    while (count > 0) {
        // A loop and not a single step, since columns without samples are passed over here. The
        // bound on column_ keeps the index within peaks once the last sample is taken.
        while (sample_ == column_end_ && column_ + 1 < waveform_columns) {
            column_end_ = column_end(++column_);
        }
        // At least 1, so the loop ends: take passes no sample beyond samples_, where the last
        // column ends.
        const auto here =
            static_cast<std::size_t>(std::min<std::uint64_t>(count, column_end_ - sample_));
        // Starting both from 0 keeps lowest at 0 or below and highest at 0 or above, which the
        // magnitude below relies on.
        std::int16_t lowest = 0;
        std::int16_t highest = 0;
        for (std::size_t i = 0; i < here; ++i) {
            const auto value = static_cast<std::int16_t>(
                static_cast<std::uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8));
            lowest = std::min(lowest, value);
            highest = std::max(highest, value);
        }
        // The 1 is added before the sign is turned so that -32768 gives 32767 and fits the range;
        // a lowest of 0 gives -1 and loses to highest.
        const int magnitude = std::max<int>(highest, -(lowest + 1));  // 0..32767
        std::uint8_t& kept = summary_.peaks[column_];
        // Seven bits fewer turn 32767 into 255 and 16384 into 128. The maximum with the kept value
        // is needed because a column may be spread over several calls.
        kept = std::max(kept, static_cast<std::uint8_t>(magnitude >> 7));
        sample_ += here;
        bytes += 2 * here;
        count -= here;
    }
}

// To be called after the last piece. A file longer than declared passes, and so does one with a
// header and no samples, whose peaks are all 0; an empty file never completes its header and gives
// none.
std::optional<WaveSummary> WaveScanner::finish() {
    if (!header_read_ || !valid_ || seen_ < header_bytes + summary_.data_bytes) {
        return std::nullopt;
    }
    return summary_;
}

// Categories count from 0, samples from 1. PageMaker::read walks from one entry to another, so a
// category's entries must stay side by side in the order of their numbers.
std::vector<PageEntry> page_entries() {
    std::vector<PageEntry> entries;
    for (std::int32_t category = 0; category < category_count; ++category) {
        for (std::int32_t number = 1; number <= sample_count(category); ++number) {
            entries.push_back(
                {category, number, build_output_name(category, number).value(), {}, {}, {}});
        }
    }
    return entries;
}

std::string html_escaped(std::string_view text) {
    std::string escaped;
    while (!text.empty()) {
        const std::string_view rest = text;
        // On success the character is gone from the front of text. On failure one byte is dropped
        // and decoding resumes at the next, so the loop moves on whatever the bytes are.
        if (!take_utf8_character(text)) {
            escaped += "\xEF\xBF\xBD";  // U+FFFD
            text.remove_prefix(1);
            continue;
        }
        const std::string_view character = rest.substr(0, rest.size() - text.size());
        // The first byte is enough: in UTF-8 a longer character starts with a byte of 0x80 or
        // more, which matches none of these cases. Both quotes are replaced, so the result also
        // fits inside an attribute.
        switch (character[0]) {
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
                escaped += character;
        }
    }
    return escaped;
}

std::string link_to(std::string_view path) {
    constexpr std::string_view unreserved =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
    std::string link;
    // A percent sign, two digits and the closing null.
    char encoded[4];
    for (const char c : path) {
        if (c == '/' || c == '\\') {
            link += '/';
        } else if (unreserved.find(c) != std::string_view::npos) {
            link += c;
        } else {
            // The cast through unsigned char keeps a byte of 0x80 or more from being widened as a
            // negative number, which would print eight digits. A space becomes %20, and a UTF-8
            // character one such group for each of its bytes.
            std::snprintf(encoded, sizeof encoded, "%%%02X",
                          static_cast<unsigned>(static_cast<unsigned char>(c)));
            link += encoded;
        }
    }
    return link;
}

// Rounds first and splits into minutes and seconds afterwards, so 59.96 s shows as 1:00.0 and not
// as 0:60.0. 5000000 bytes are 2500000 samples, 658 tenths, shown as 1:05.8. The sum is made in 64
// bits, as ten times the samples can exceed 32.
std::string shown_duration(std::uint32_t data_bytes) {
    // Tenths of a second, rounded.
    const std::uint64_t tenths =
        (std::uint64_t{data_bytes} / 2 * 10 + sample_rate / 2) / sample_rate;
    char text[48];
    std::snprintf(text, sizeof text, "%u:%02u.%u", static_cast<unsigned>(tenths / 600),
                  static_cast<unsigned>(tenths / 10 % 60), static_cast<unsigned>(tenths % 10));
    return text;
}

namespace {

std::string shown_size(std::uint64_t bytes) {
    if (bytes < 1024) {
        return std::to_string(bytes) + " B";
    }
    // Tenths of a KB or an MB, rounded.
    const bool megabytes = bytes >= 1024 * 1024;
    const std::uint64_t unit = megabytes ? 1024 * 1024 : 1024;
    // Adding half a unit rounds to the nearest tenth: 1536 bytes give (15360 + 512) / 1024 = 15,
    // shown as 1.5 KB.
    const std::uint64_t tenths = (bytes * 10 + unit / 2) / unit;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) +
           (megabytes ? " MB" : " KB");
}

// A pattern's %s filled in order.
std::string filled(std::string_view pattern, std::initializer_list<std::string> pieces) {
    std::string text;
    auto piece = pieces.begin();
    for (std::size_t at = 0; at < pattern.size(); ++at) {
        // A %s left over when the pieces run out stays as it is. Inserted pieces are not searched
        // again, so a %s within one is kept too.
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
void append_number(std::string& text, unsigned number) {
    // The higher digits are written first by the recursion: 96 appends 9, then 6.
    if (number >= 10) {
        append_number(text, number / 10);
    }
    text += static_cast<char>('0' + number % 10);
}

// The path starts with the middle line across the picture, then each column moves to its top and
// draws straight down. A peak of 128 in column 3 adds M3.5 8v16.
std::string waveform(const WaveSummary& wave) {
    // Written digit by digit: the whole disc's page has some 150000 columns.
    std::string path = "M0 16h96";
    for (std::size_t column = 0; column < waveform_columns; ++column) {
        // Scales 0..255 to 0..15, rounded, so that even the loudest column, from 1 to 31, stays
        // inside the picture. Peaks up to 8 give 0 and leave just the middle line.
        const unsigned half = (wave.peaks[column] * 15u + 127) / 255;
        path += 'M';
        append_number(path, static_cast<unsigned>(column));
        path += ".5 ";
        append_number(path, 16 - half);
        path += 'v';
        append_number(path, 2 * half);
    }
    return "<svg class=\"wave\" viewBox=\"0 0 96 32\" role=\"img\" aria-label=\"" +
           html_escaped(page_text(PageText::no_waveform)) + "\"><path d=\"" + path + "\"/></svg>";
}

// Drops one trailing underscore, so that oze_ gives oze for the search keys and playlist names;
// the category's heading shows the word with it.
std::string word_of(std::int32_t category) {
    std::string word(output_word(category));
    if (!word.empty() && word.back() == '_') {
        word.pop_back();
    }
    return word;
}

std::string two_digits(std::int32_t number) {
    char text[16];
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
    // The words that the page's script compares with a search. It splits them at spaces, so the
    // number must stand apart to be found as a whole word.
    const std::string key = word_of(entry.category) + " " + std::to_string(entry.number) + " " +
                            entry.file_name + " " + label;
    std::string item = "<li class=\"sample" + std::string(entry.wave ? "" : " missing") +
                       "\" data-key=\"" + html_escaped(key) + "\"><span class=\"number\">" +
                       std::to_string(entry.number) + "</span> ";
    if (!label.empty()) {
        item += "<span class=\"label\">" + html_escaped(label) + "</span> ";
    }
    const std::string name = html_escaped(entry.file_name);
    // Without a summary there is nothing to link to or play, so the line ends early with the
    // reason. An entry that was never read has no message and shows the general text alone.
    if (!entry.wave) {
        item += "<span class=\"file\">" + name + "</span> <span class=\"reason\">" +
                html_escaped(page_text(PageText::missing));
        if (!entry.missing_message.empty()) {
            item += ": " + html_escaped(entry.missing_message);
        }
        if (!entry.missing_explanation.empty()) {
            item += "<br><span class=\"explanation\">" + html_escaped(entry.missing_explanation) +
                    "</span>";
        }
        return item + "</span></li>\n";
    }
    // Percent-encoded as a link first and then escaped for the attribute; the player uses the same
    // link.
    const std::string link = html_escaped(link_to(entry.file_name));
    return item + "<a class=\"file\" href=\"" + link + "\">" + name +
           "</a> <span class=\"duration\">" + shown_duration(entry.wave->data_bytes) +
           "</span> <span class=\"size\">" + shown_size(entry.wave->file_bytes) + "</span> " +
           waveform(*entry.wave) + " <audio preload=\"none\" controls src=\"" + link + "\">" +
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
    "const filter=()=>{"
    "const words=find.value.trim().toLowerCase().split(/\\s+/).filter(w=>w);"
    "for(const section of document.querySelectorAll('section.category')){"
    "let shown=0;"
    "for(const item of section.querySelectorAll('li.sample')){"
    "const show=matches(section.dataset.key+' '+item.dataset.key,words);"
    "item.hidden=!show;shown+=show?1:0;}"
    "section.hidden=shown===0;}};"
    // A search that the browser kept from before a reload holds at once.
    "find.addEventListener('input',filter);filter();";

// Both the page's link and the playlist's file take their name from here, which keeps them in
// agreement.
std::string playlist_name(std::int32_t category) {
    return filled(page_text(PageText::playlist_file), {two_digits(category), word_of(category)});
}

std::string playlist_link(const std::string& name, PageText text) {
    return "<a class=\"playlist\" href=\"" + html_escaped(link_to(name)) + "\">" +
           html_escaped(page_text(text)) + "</a>";
}

}  // namespace

// Goes through all entries once for each category, so samples appear in the order of the entries,
// and a category without any still gets its section.
std::string disc_page(const std::vector<PageEntry>& entries) {
    std::string page = "<!DOCTYPE html>\n<html lang=\"ja\"><head><meta charset=\"utf-8\"><title>" +
                       html_escaped(page_text(PageText::title)) + "</title><style>" +
                       std::string(style) + "</style></head><body>\n<h1>" +
                       html_escaped(page_text(PageText::title)) + "</h1><p>" +
                       html_escaped(page_text(PageText::heading)) + "</p>\n<label>" +
                       html_escaped(page_text(PageText::search_label)) +
                       " <input id=\"find\" type=\"search\" placeholder=\"" +
                       html_escaped(page_text(PageText::search_placeholder)) + "\"></label> " +
                       playlist_link(std::string(page_text(PageText::whole_disc_playlist)),
                                     PageText::whole_disc_link) +
                       "\n";
    // About what a sample's line takes, so that the page is not copied as it grows.
    page.reserve(page.size() + entries.size() * 1400);
    for (std::int32_t category = 0; category < category_count; ++category) {
        // Gathered before the section is opened, because the counts found on the way stand above
        // the list.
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
                " " + playlist_link(playlist_name(category), PageText::playlist_link) +
                "</p>\n<ol>\n" + items + "</ol></section>\n";
    }
    // The script comes last in the body, as it looks up the search field and filters as soon as it
    // runs.
    return page + "<script>" + std::string(search_script) + "</script>\n</body></html>\n";
}

// Each line pair goes both into its category's list and into the whole disc's, which is added
// last. A category with no file written still gets a list with its heading line, so the page's
// link to it has a target.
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
            // Whole seconds, rounded: 57000 samples are 1.5 s and give 2.
            const std::uint32_t seconds =
                (entry.wave->data_bytes / 2 + sample_rate / 2) / sample_rate;
            std::string label =
                std::string(category_label_utf8(category)) + " " + std::to_string(entry.number);
            if (entry.category == bonus_category) {
                label += " " + std::string(bonus_label_utf8(entry.number));
            }
            // The bare file name is relative to the playlist, which therefore has to lie in the
            // same folder as the WAVE files.
            const std::string lines =
                "#EXTINF:" + std::to_string(seconds) + "," + label + "\n" + entry.file_name + "\n";
            text += lines;
            whole += lines;
        }
        playlists.push_back({playlist_name(category), text});
    }
    playlists.push_back({std::string(page_text(PageText::whole_disc_playlist)), whole});
    return playlists;
}

// Leaves either wave or missing_message set. Called on the reader thread, it changes nothing but
// the given entry.
void read_wave(const std::string& folder, PageEntry& entry) {
    const std::string path = extended_length_path(path_below(folder, entry.file_name));
    PathKind kind = PathKind::missing;
    int error = 0;
    HostFile* file = open_regular_file(path, false, kind, &error);
    if (file == nullptr) {
        // Three cases: nothing of that name, a file that the host would not open, with the host's
        // own error, and anything else, which counts as no WAVE file.
        entry.missing_message =
            kind == PathKind::missing              ? std::string(page_text(PageText::not_in_folder))
            : kind == PathKind::file && error != 0 ? host_error_text(error)
                                                   : std::string(page_text(PageText::not_a_wave));
        return;
    }
    WaveScanner scanner;
    std::vector<unsigned char> buffer(std::size_t{1} << 16);
    for (;;) {
        const HostRead got = read_host_file(file, buffer.data(), buffer.size());
        scanner.take(buffer.data(), got.bytes);
        // Checked after the bytes are taken; the scanner's partial result is dropped with it, and
        // the file is closed on this path too.
        if (got.failed) {
            entry.missing_message = host_error_text(got.error);
            close_host_file(file);
            return;
        }
        // A piece that does not fill the buffer is the last. A file of exactly 65536 bytes takes a
        // second read, which brings none.
        if (got.bytes < buffer.size()) {
            break;
        }
    }
    close_host_file(file);
    entry.wave = scanner.finish();
    if (!entry.wave) {
        entry.missing_message = page_text(PageText::not_a_wave);
    }
}

// Stops at the first file that fails and names it by its plain path. Files finished before it
// stay, and those after it are not tried.
std::optional<HostError> write_page_files(const std::string& folder,
                                          const std::vector<PageEntry>& entries) {
    std::vector<Playlist> files = disc_playlists(entries);
    // The page goes first and travels as a Playlist, since a name and a text are all the loop
    // needs.
    files.insert(files.begin(), {std::string(page_text(PageText::page_file)), disc_page(entries)});
    for (const Playlist& file : files) {
        const std::string path = path_below(folder, file.file_name);
        // Discarded, and so removed, when it is not finished.
        OutputFile output;
        std::optional<OutputError> error =
            output.create(extended_length_path(path), Unfinished::unnamed);
        if (!error) {
            error = output.write(file.text.data(), file.text.size());
        }
        if (!error) {
            error = output.finish();
        }
        if (error) {
            return HostError{path, error->code};
        }
    }
    return std::nullopt;
}

// not_written_ takes its size from entries_, so entries_ must stay declared before it in the
// class.
PageMaker::PageMaker(std::string folder)
    : folder_(std::move(folder)), entries_(page_entries()), not_written_(entries_.size()) {}

// The reader uses folder_ and entries_, and destroying a thread that can still be joined would end
// the program.
PageMaker::~PageMaker() {
    wait();
}

// Without effect when nothing is being read, since a joined thread is no longer joinable.
void PageMaker::wait() {
    if (reader_.joinable()) {
        reader_.join();
    }
}

// Looks at the category and number alone, which the reader never changes, so it may be called
// while files are being read. Null when the catalogue has no such sample.
PageEntry* PageMaker::entry(std::int32_t category, std::int32_t number) {
    const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const PageEntry& entry) {
        return entry.category == category && entry.number == number;
    });
    return found == entries_.end() ? nullptr : &*found;
}

void PageMaker::not_written(std::int32_t category, std::int32_t number, std::string message,
                            std::string explanation) {
    if (PageEntry* sample = entry(category, number)) {
        // The flag keeps read from opening the file, so the run's reason is not replaced by what
        // the folder holds. A sample outside the catalogue is ignored.
        not_written_[static_cast<std::size_t>(sample - entries_.data())] = true;
        sample->missing_message = std::move(message);
        sample->missing_explanation = std::move(explanation);
    }
}

void PageMaker::read(std::int32_t category, std::int32_t first, std::int32_t last) {
    // One reader at a time: assigning to a thread that is still joinable would end the program.
    wait();
    PageEntry* from = entry(category, first);
    PageEntry* to = entry(category, last);
    // An unknown number at either end or a reversed range reads nothing. Comparing the pointers is
    // valid as both lie in entries_.
    if (from == nullptr || to == nullptr || to < from) {
        return;
    }
    std::vector<PageEntry*> to_read;
    for (PageEntry* sample = from; sample <= to; ++sample) {
        // The flags are looked up here, before the thread starts, so the reader never touches
        // not_written_ and a later call of not_written may change it meanwhile.
        if (!not_written_[static_cast<std::size_t>(sample - entries_.data())]) {
            to_read.push_back(sample);
        }
    }
    // The list is copied into the thread because this call returns before the files are read. The
    // pointers in it hold as long as entries_ is not resized.
    reader_ = std::thread([this, to_read] {
        for (PageEntry* sample : to_read) {
            read_wave(folder_, *sample);
        }
    });
}

std::optional<HostError> PageMaker::write() {
    // The last run's files may still be in hand; their entries are complete only after the join.
    wait();
    return write_page_files(folder_, entries_);
}
