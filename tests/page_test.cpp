// The page and the playlists of an extracted disc, made from WAVE files whose
// header is the one a byte count of 1000 gives, as written out byte by byte.
#include "whole_disc/page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "tests/helpers.h"

namespace {

using Bytes = std::vector<unsigned char>;

// RIFF, WAVE, fmt of mono 16-bit PCM at 38000 samples a second, and data of
// 1000 bytes.
const Bytes header_of_1000 = {0x52, 0x49, 0x46, 0x46, 0x0C, 0x04, 0x00, 0x00, 0x57, 0x41, 0x56,
                              0x45, 0x66, 0x6D, 0x74, 0x20, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00,
                              0x01, 0x00, 0x70, 0x94, 0x00, 0x00, 0xE0, 0x28, 0x01, 0x00, 0x02,
                              0x00, 0x10, 0x00, 0x64, 0x61, 0x74, 0x61, 0xE8, 0x03, 0x00, 0x00};

// 500 samples, silent but for one of -32768 at sample `loud`.
Bytes wave_of_1000(std::size_t loud) {
    Bytes file = header_of_1000;
    file.resize(44 + 1000);
    // Samples are little-endian, so 0x80 in the high byte over a zero low byte is 0x8000, which is
    // -32768. Sample 250 has its high byte at 44 + 500 + 1 = 545; `loud` must be below 500 to stay
    // inside the file.
    file[44 + 2 * loud + 1] = 0x80;
    return file;
}

// Feeds the file to one scanner in order, the last piece shorter where the size does not divide
// evenly. A `piece` of 0 would never advance.
std::optional<WaveSummary> scanned(const Bytes& file, std::size_t piece) {
    WaveScanner scanner;
    for (std::size_t at = 0; at < file.size(); at += piece) {
        scanner.take(file.data() + at, std::min(piece, file.size() - at));
    }
    return scanner.finish();
}

TEST(PageWave, PeaksLieInTheColumnOfTheirSampleInAnyPieces) {
    const Bytes file = wave_of_1000(250);
    // Pieces of 1 and 3 bytes split header fields and two-byte samples between calls, so the
    // scanner has to carry state across them; 4096 hands over the whole file at once.
    for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{4096}}) {
        const std::optional<WaveSummary> wave = scanned(file, piece);
        ASSERT_TRUE(wave) << piece;
        EXPECT_EQ(wave->file_bytes, 1044u);
        EXPECT_EQ(wave->data_bytes, 1000u);
        // Sample 250 of 500 is in the middle column.
        for (std::size_t column = 0; column < waveform_columns; ++column) {
            // Sample 250 falls in column 250 * 96 / 500 = 48. Its magnitude is the largest a
            // 16-bit sample has and gives 255; the zero samples leave the other columns at 0.
            EXPECT_EQ(wave->peaks[column], column == 48 ? 255 : 0) << column << " " << piece;
        }
    }
}

TEST(PageWave, AFileThatIsNoWaveOfVxtractsOrEndsEarlyHasNoSummary) {
    Bytes wrong_tag = wave_of_1000(1);
    wrong_tag[0] = 'X';
    Bytes stereo = wave_of_1000(1);
    // Offset 22 is the low byte of the channel count.
    stereo[22] = 2;
    Bytes short_file = wave_of_1000(1);
    // The header still promises 1000 bytes of data, but only 956 follow it.
    short_file.resize(1000);
    for (const Bytes& file : {wrong_tag, stereo, short_file, Bytes(20)}) {
        EXPECT_FALSE(scanned(file, 100));
    }
}

TEST(PageTexts, DurationsAndEscapes) {
    EXPECT_EQ(shown_duration(0), "0:00.0");
    // The argument counts bytes: 38000 samples of two bytes make 76000 a second. Below, 4655000
    // bytes are 61.25 seconds, and the half tenth rounds up.
    EXPECT_EQ(shown_duration(76000), "0:01.0");
    // 61.25 seconds.
    EXPECT_EQ(shown_duration(2 * 2327500), "1:01.3");
    EXPECT_EQ(html_escaped("a<b>&\"c'"), "a&lt;b&gt;&amp;&quot;c&#39;");
    // A byte that is no UTF-8 as the replacement character; UTF-8 as it is.
    EXPECT_EQ(html_escaped("q:\\\x83\x5C<"), "q:\\\xEF\xBF\xBD\\&lt;");
    EXPECT_EQ(html_escaped(u8"オゼ&"), u8"オゼ&amp;");
    // RFC 3986's unreserved characters as they are, every other byte as %XX.
    EXPECT_EQ(link_to("oze_017.wav"), "oze_017.wav");
    // The backslash becomes a slash between folders and stays unescaped, while a percent sign in
    // the name turns into %25. The last letter is two bytes in UTF-8, hence two escapes.
    EXPECT_EQ(link_to(u8"a b\\c<#?&%~é.wav"), "a%20b/c%3C%23%3F%26%25~%C3%A9.wav");
}

// A file of the folder read for the page: a WAVE file, one that is missing,
// one that holds something else.
TEST(PageWave, ReadFromTheFolderOrWhyNot) {
    test::TempDir folder;
    test::write_file(folder.path / "oze_001.wav", wave_of_1000(250));
    test::write_file(folder.path / "oze_003.wav", "earlier");
    const std::vector<PageEntry> entries = page_entries();
    const auto first = std::find_if(entries.begin(), entries.end(),
                                    [](const PageEntry& e) { return e.category == 5; });
    // Relies on a category's entries standing together in number order: the three copied are then
    // the file written, the one left out and the one holding other text.
    std::vector<PageEntry> read(first, first + 3);
    for (PageEntry& entry : read) {
        read_wave(folder.path.string(), entry);
    }
    ASSERT_EQ(read[0].file_name, "oze_001.wav");
    ASSERT_TRUE(read[0].wave);
    EXPECT_EQ(read[0].wave->data_bytes, 1000u);
    EXPECT_EQ(read[0].wave->peaks[48], 255);
    EXPECT_EQ(read[0].missing_message, "");
    EXPECT_FALSE(read[1].wave);
    EXPECT_EQ(read[1].missing_message, "no such file in the folder");
    EXPECT_FALSE(read[2].wave);
    EXPECT_EQ(read[2].missing_message, "the file of its name is no WAVE file of vxtract's");
}

std::vector<PageEntry> some_written() {
    std::vector<PageEntry> entries = page_entries();
    const std::optional<WaveSummary> loud = scanned(wave_of_1000(250), 4096);
    Bytes empty = header_of_1000;
    // The header alone, with its data size at offset 40 set to 0, is a valid WAVE file of no
    // samples.
    std::fill(empty.begin() + 40, empty.end(), 0);
    // The RIFF size leaves out the first 8 bytes: 44 - 8 = 36. It was 1036, or 0x040C, so the
    // second byte has to be cleared too.
    empty[4] = 36;
    empty[5] = 0;
    const std::optional<WaveSummary> silent = scanned(empty, 4096);
    for (PageEntry& entry : entries) {
        entry.wave = entry.number % 2 == 0 ? loud : silent;
    }
    // This entry has an even number, so losing its wave takes away a loud one and no silent one.
    // The message holds characters that the page must escape.
    entries[1].wave.reset();
    entries[1].missing_message = "file not found q:\\TAVIRA<2>&";
    return entries;
}

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    // The search resumes one character after each match, so overlapping matches count as well:
    // "aa" is found twice in "aaa".
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

TEST(Page, ListsEveryCategoryAndSampleWithItsWaveformAndPlayer) {
    const std::vector<PageEntry> entries = some_written();
    const std::string page = disc_page(entries);
    EXPECT_EQ(count_of(page, "<section class=\"category\""), 15u);
    // The quote is left open so that items with further classes after `sample` count too. The
    // entry without a wave keeps its item but gets no player, hence 1619 against 1618.
    EXPECT_EQ(count_of(page, "<li class=\"sample"), 1619u);
    EXPECT_EQ(count_of(page, "<audio preload=\"none\""), 1618u);
    EXPECT_NE(page.find(u8"<h2>5: オゼ音声 <span class=\"word\">oze_</span></h2>"),
              std::string::npos);
    EXPECT_NE(page.find(u8"<span class=\"label\">ミラビッセ</span>"), std::string::npos);
    EXPECT_NE(page.find("<span class=\"file\">tavira_002.wav</span> <span class=\"reason\">not "
                        "written: file not found q:\\TAVIRA&lt;2&gt;&amp;</span>"),
              std::string::npos);
    EXPECT_NE(page.find("<p>114 of 115 samples <a class=\"playlist\" "
                        "href=\"00-tavira.m3u8\">playlist</a></p>"),
              std::string::npos);
    // Every waveform has its columns; a silent one is flat.
    const std::regex path("<path d=\"M0 16h96((M[0-9]+\\.5 [0-9]+v[0-9]+){96})\"/>");
    std::size_t waveforms = 0;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), path);
         it != std::sregex_iterator(); ++it) {
        ++waveforms;
    }
    EXPECT_EQ(waveforms, 1618u);
    // A silent column is a stroke of length 0 on the base line, such as "M0.5 16v0". A loud wave
    // cannot contain the whole string, as its column 48 has a peak.
    const std::string flat = [] {
        std::string columns;
        for (int c = 0; c < 96; ++c) {
            columns += "M" + std::to_string(c) + ".5 16v0";
        }
        return columns;
    }();
    const auto silent = static_cast<std::size_t>(
        std::count_if(entries.begin(), entries.end(),
                      [](const PageEntry& e) { return e.wave && e.number % 2 == 1; }));
    EXPECT_EQ(count_of(page, flat), silent);
    // 4 MiB leaves about 2590 bytes for each of the 1619 items, waveform included.
    EXPECT_LT(page.size(), std::size_t{4} << 20);
}

TEST(Page, PlaylistsNameTheWrittenFilesWithTheirSecondsAndLabels) {
    const std::vector<Playlist> playlists = disc_playlists(some_written());
    // One playlist for each of the 15 categories, at the index of its number, and the whole disc's
    // last.
    ASSERT_EQ(playlists.size(), 16u);
    EXPECT_EQ(playlists[5].file_name, "05-oze.m3u8");
    EXPECT_EQ(playlists[13].file_name, "13-omake.m3u8");
    EXPECT_EQ(playlists.back().file_name, "whole-disc.m3u8");
    const std::string& oze = playlists[5].text;
    EXPECT_EQ(oze.substr(0, 8), "#EXTM3U\n");
    // Number 17 is odd, so it has the wave without samples and lasts 0 seconds.
    EXPECT_NE(oze.find(u8"#EXTINF:0,オゼ音声 17\noze_017.wav\n"), std::string::npos);
    EXPECT_EQ(count_of(oze, "#EXTINF:"), 101u);
    EXPECT_NE(playlists[13].text.find(u8"#EXTINF:0,おまけ音声 3 ミラビッセ\nomake_003.wav\n"),
              std::string::npos);
    // The one not written is in none.
    EXPECT_EQ(count_of(playlists.back().text, "tavira_002.wav"), 0u);
    EXPECT_EQ(count_of(playlists.back().text, "#EXTINF:"), 1618u);
}

}  // namespace
