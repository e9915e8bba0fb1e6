// The page and the playlists of a whole disc, as vxtract-whole-disc writes
// them natively and as the Windows build under Wine: the demo disc's page
// loaded from file:// in headless Chromium, which lists every category and
// sample, plays a few of them for the durations their headers give, draws
// every waveform and filters by the search; a sample that could not be read
// shown with its reason, escaped as written; a page made again on the next
// run; --no-index; and a page that cannot be written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/plain_text.h"
#include "tests/support.h"

namespace {

namespace fs = std::filesystem;

// The categories as the game's menu gives them, with their output words and
// counts.
struct Category {
    const char* label;
    const char* word;
    int samples;
};
const Category categories[] = {
    {"タヴィラ音声", "tavira_", 115},
    {"ペルネ音声", "pelune_", 114},
    {"ビッセ音声", "bisse_", 124},
    {"ルファ音声", "lufa_", 165},
    {"ケシロ音声", "kesiro_", 127},
    {"オゼ音声", "oze_", 101},
    {"サノハ音声", "sanoha_", 182},
    {"ドルカ音声", "dolka_", 107},
    {"魔王音声", "maou_", 59},
    {"妖精（その他）音声", "yosei_", 292},
    {"各種効果音", "effect_", 11},
    {"エンディング音声", "end_", 185},
    {"オープニング音声", "opening_", 18},
    {"おまけ音声", "omake_", 9},
    {"あいさつ音声", "aisatu_", 10},
};
constexpr int all_samples = 1619;
constexpr double sample_rate = 38000;

// What a WAVE file's header and samples give, read here from the file.
struct Wave {
    std::uint32_t data_bytes = 0;
    int loudest = 0;  // the largest magnitude of a sample
};
std::optional<Wave> wave_of(const fs::path& path) {
    const std::string bytes = test::read_file(path);
    if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 ||
        bytes.compare(36, 4, "data") != 0) {
        return std::nullopt;
    }
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
    Wave wave;
    wave.data_bytes = static_cast<std::uint32_t>(byte(40) | byte(41) << 8 | byte(42) << 16 |
                                                 static_cast<std::uint32_t>(byte(43)) << 24);
    for (std::size_t at = 44; at + 1 < bytes.size(); at += 2) {
        const int value = static_cast<std::int16_t>(byte(at) | byte(at + 1) << 8);
        wave.loudest = std::max(wave.loudest, std::abs(value));
    }
    return wave;
}

double seconds_of(const Wave& wave) {
    return wave.data_bytes / 2 / sample_rate;
}

// m:ss.s, the tenths rounded.
std::string minutes_of(const Wave& wave) {
    const long tenths = std::lround(seconds_of(wave) * 10);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld.%ld", tenths / 600, tenths / 10 % 60, tenths % 10);
    return text;
}

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

std::optional<fs::path> chromium_on_path() {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path == nullptr ? "" : path);
    for (std::string folder; std::getline(folders, folder, ':');) {
        const fs::path candidate = fs::path(folder) / "chromium";
        if (!folder.empty() && access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return std::nullopt;
}

// A path as a file:// address gives it.
std::string file_address(const fs::path& path) {
    std::string address = "file://";
    for (const char c : path.string()) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || std::string_view("/-._~").find(c) != std::string_view::npos) {
            address += c;
        } else {
            char encoded[4];
            std::snprintf(encoded, sizeof encoded, "%%%02X", byte);
            address += encoded;
        }
    }
    return address;
}

// HTML's character references of the five characters that it gives meaning.
const std::pair<char, std::string_view> references[] = {
    {'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'"', "&quot;"}, {'\'', "&#39;"}};

std::string escaped(const std::string& text) {
    std::string result;
    for (const char c : text) {
        const auto* reference = std::find_if(std::begin(references), std::end(references),
                                             [c](const auto& r) { return r.first == c; });
        result +=
            reference == std::end(references) ? std::string(1, c) : std::string(reference->second);
    }
    return result;
}

std::string unescaped(const std::string& text) {
    std::string result;
    for (std::size_t at = 0; at < text.size();) {
        const auto* reference = std::find_if(
            std::begin(references), std::end(references),
            [&](const auto& r) { return text.compare(at, r.second.size(), r.second) == 0; });
        if (reference == std::end(references)) {
            result += text[at++];
        } else {
            result += reference->first;
            at += reference->second.size();
        }
    }
    return result;
}

class Page : public testing::Test {
  protected:
    test::RunResult run_on(const fs::path& root, std::vector<std::string> options = {}) {
        test::Environment environment = test::vxtract_environment_for_root(root);
        environment["LC_ALL"] = "C.UTF-8";
        environment["VXTRACT"] = std::nullopt;
        options.insert(options.end(), {"q", test::host_path(output)});
        return test::run_whole_disc(options, work.path, environment);
    }

    // The harness's lines, by their first word, from the page loaded in
    // Chromium with the players named in `players` loading their files.
    std::map<std::string, std::vector<std::string>> shown_in_browser(const fs::path& chromium,
                                                                     const std::string& players) {
        fs::copy_file(fs::path(__FILE__).parent_path() / "browser" / "page_check.html",
                      output / "page_check.html");
        test::TempDir profile;
        std::vector<std::string> arguments = {
            "--headless",
            "--disable-gpu",
            "--no-first-run",
            "--disable-background-networking",
            "--disable-component-update",
            "--disable-sync",
            "--user-data-dir=" + profile.path.string(),
            "--allow-file-access-from-files",
            "--dump-dom",
            file_address(output / "page_check.html") + "#" + players};
        if (geteuid() == 0) {
            arguments.insert(arguments.begin(), "--no-sandbox");
        }
        const test::RunResult browser = test::run_program(chromium, arguments, "", work.path);
        EXPECT_EQ(browser.status, 0) << browser.err;
        const std::size_t start = browser.out.find("<pre id=\"result\">");
        const std::size_t end = browser.out.find("</pre>", start);
        EXPECT_NE(end, std::string::npos) << browser.out << browser.err;
        std::map<std::string, std::vector<std::string>> lines;
        if (end == std::string::npos) {
            return lines;
        }
        std::stringstream result(unescaped(browser.out.substr(start + 17, end - start - 17)));
        for (std::string line; std::getline(result, line);) {
            const std::size_t blank = line.find(' ');
            lines[line.substr(0, blank)].push_back(
                blank == std::string::npos ? "" : line.substr(blank + 1));
        }
        EXPECT_EQ(lines.count("done"), 1u) << result.str();
        return lines;
    }

    test::TempDir work;
    fs::path output = work.path / "voices";
};

// The demo disc's page in a browser: every category under its label, every
// sample with its player and waveform, the players' durations those of the
// files' headers, the empty samples flat, the search filtering; the
// playlists name every file with its whole seconds.
TEST_F(Page, DemoDiscPageInABrowser) {
    const test::RunResult result = run_on(DEMO_DISC);
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    const std::string page = test::read_file(output / "index.html");
    ASSERT_FALSE(page.empty());
    // Every address on the page is a file beside it.
    const std::regex address("(href|src)=\"([^\"]*)\"");
    std::size_t addresses = 0;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), address);
         it != std::sregex_iterator(); ++it, ++addresses) {
        const std::string name = (*it)[2];
        EXPECT_TRUE(fs::is_regular_file(output / name)) << name;
    }
    EXPECT_EQ(addresses, 2u * all_samples + 16u);

    const std::optional<fs::path> chromium = chromium_on_path();
    if (!chromium) {
        GTEST_SKIP() << "no browser: chromium is not on PATH (the test command installs "
                        "Debian's chromium where it can)";
    }
    const std::string players = "oze_001.wav,oze_017.wav,tavira_003.wav,aisatu_010.wav";
    std::map<std::string, std::vector<std::string>> shown = shown_in_browser(*chromium, players);
    EXPECT_EQ(shown["categories"], std::vector<std::string>{"15"});
    std::string labels;
    for (std::size_t category = 0; category < std::size(categories); ++category) {
        labels += (category == 0 ? "" : "|") + std::to_string(category) + ": " +
                  categories[category].label + " " + categories[category].word;
    }
    EXPECT_EQ(shown["labels"], std::vector<std::string>{labels});
    const std::string samples = std::to_string(all_samples);
    EXPECT_EQ(shown["samples"], std::vector<std::string>{samples});
    EXPECT_EQ(shown["missing"], std::vector<std::string>{"0"});
    EXPECT_EQ(shown["players"], std::vector<std::string>{samples});
    EXPECT_EQ(shown["waveforms"], std::vector<std::string>{samples});
    EXPECT_EQ(shown["columns"], std::vector<std::string>{"96"});

    // Every empty sample is flat, and no loud one is.
    ASSERT_EQ(shown["flat"].size(), 1u);
    std::string flat_list = shown["flat"][0];
    flat_list = flat_list.substr(flat_list.find(' ') + 1);
    std::vector<std::string> flat;
    std::stringstream names(flat_list);
    for (std::string name; std::getline(names, name, ',');) {
        flat.push_back(name);
    }
    int empty = 0;
    for (const std::string& name : test::folder_entries(output)) {
        if (!ends_with(name, ".wav")) {
            continue;
        }
        const std::optional<Wave> wave = wave_of(output / name);
        ASSERT_TRUE(wave) << name;
        const bool is_flat = std::find(flat.begin(), flat.end(), name) != flat.end();
        if (wave->data_bytes == 0) {
            ++empty;
            EXPECT_TRUE(is_flat) << name;
        } else if (wave->loudest >= 16384) {
            EXPECT_FALSE(is_flat) << name;
        }
    }
    EXPECT_GT(empty, 0);

    // Each player reports the duration of its file's header, as the page shows it.
    std::vector<std::string> expected_players;
    for (const char* name : {"oze_001.wav", "oze_017.wav", "tavira_003.wav", "aisatu_010.wav"}) {
        const std::optional<Wave> wave = wave_of(output / name);
        ASSERT_TRUE(wave) << name;
        ASSERT_GT(wave->data_bytes, 0u) << name;
        expected_players.push_back(std::string(name) + " shown " + minutes_of(*wave));
    }
    ASSERT_EQ(shown["player"].size(), expected_players.size());
    for (std::size_t i = 0; i < expected_players.size(); ++i) {
        SCOPED_TRACE(shown["player"][i]);
        std::stringstream line(shown["player"][i]);
        std::string name, duration, word, minutes;
        line >> name >> duration >> word >> minutes;
        EXPECT_EQ(name + " " + word + " " + minutes, expected_players[i]);
        const std::optional<Wave> wave = wave_of(output / name);
        ASSERT_TRUE(wave);
        EXPECT_NEAR(std::atof(duration.c_str()), seconds_of(*wave), 0.001);
    }

    // The search by word, by word and number, by number, by label.
    int with_17 = 0;
    for (const Category& category : categories) {
        with_17 += category.samples >= 17 ? 1 : 0;
    }
    EXPECT_EQ(shown["search"],
              (std::vector<std::string>{
                  "oze 101 oze_001.wav oze_002.wav oze_003.wav", "oze 17 1 oze_017.wav",
                  "17 " + std::to_string(with_17) + " tavira_017.wav pelune_017.wav bisse_017.wav",
                  "魔王 59 maou_001.wav maou_002.wav maou_003.wav"}));

    // The whole disc's playlist: every file, relative, with its whole seconds.
    const std::string playlist = test::read_file(output / "whole-disc.m3u8");
    ASSERT_TRUE(starts_with(playlist, "#EXTM3U\n"));
    const std::regex entry("#EXTINF:([0-9]+),([^\n]*)\n([^\n]*)\n");
    int listed = 0;
    for (auto it = std::sregex_iterator(playlist.begin(), playlist.end(), entry);
         it != std::sregex_iterator(); ++it, ++listed) {
        const std::optional<Wave> wave = wave_of(output / (*it)[3].str());
        ASSERT_TRUE(wave) << (*it)[3];
        EXPECT_EQ(std::stol((*it)[1]), std::lround(seconds_of(*wave))) << (*it)[3];
    }
    EXPECT_EQ(listed, all_samples);
    for (std::size_t category = 0; category < std::size(categories); ++category) {
        char name[32];
        std::snprintf(name, sizeof name, "%02zu-%s.m3u8", category, categories[category].word);
        std::string file_name = name;
        file_name.erase(file_name.find("_.m3u8"), 1);
        EXPECT_EQ(count_of(test::read_file(output / file_name), "#EXTINF:"),
                  static_cast<std::size_t>(categories[category].samples))
            << file_name;
    }
}

// A sample missing from a disc in a folder whose name HTML must escape: the
// page shows it as missing with the summary's message and explanation, as
// written, and no playlist names it; the next run, with the sample back,
// makes the page again from what the folder then holds.
TEST_F(Page, MissingSampleThenThePageMadeAgain) {
    const fs::path disc = work.path / (test::under_wine() ? "disc & 'co'" : "disc <&\"'>");
    fs::copy(DEMO_DISC, disc, fs::copy_options::recursive);
    ASSERT_TRUE(fs::remove(disc / "VX05_PCM" / "0521.MUS"));
    test::RunResult result = run_on(disc);
    EXPECT_EQ(result.status, 1) << result.out;
    const std::string message = "file not found q:\\VX05_PCM\\0521.MUS";
    const std::string explanation = "VX05_PCM/0521.MUS is not in " + test::host_path(disc);
    ASSERT_NE(result.out.find("not written: oze_017.wav  " + message + "\n"), std::string::npos)
        << result.out;
    ASSERT_NE(result.out.find(explanation), std::string::npos) << result.out;
    std::string page = test::read_file(output / "index.html");
    const std::size_t item = page.find("<li class=\"sample missing\"");
    ASSERT_NE(item, std::string::npos);
    const std::string missing = page.substr(item, page.find("</li>", item) - item);
    EXPECT_EQ(count_of(page, "<li class=\"sample missing\""), 1u);
    EXPECT_NE(missing.find(">oze_017.wav</span>"), std::string::npos) << missing;
    EXPECT_EQ(missing.find("<audio"), std::string::npos) << missing;
    EXPECT_NE(missing.find("not written: " + message), std::string::npos) << missing;
    const std::string escaped_explanation =
        "VX05_PCM/0521.MUS is not in " + escaped(test::host_path(disc));
    EXPECT_NE(missing.find(escaped_explanation), std::string::npos) << missing;
    EXPECT_EQ(count_of(test::read_file(output / "05-oze.m3u8"), "#EXTINF:"), 100u);
    EXPECT_EQ(count_of(test::read_file(output / "whole-disc.m3u8"), "oze_017.wav"), 0u);

    fs::copy_file(fs::path(DEMO_DISC) / "VX05_PCM" / "0521.MUS", disc / "VX05_PCM" / "0521.MUS");
    result = run_on(disc);
    EXPECT_EQ(result.status, 0) << result.out;
    page = test::read_file(output / "index.html");
    EXPECT_EQ(count_of(page, "sample missing"), 0u);
    EXPECT_NE(page.find("<a class=\"file\" href=\"oze_017.wav\">oze_017.wav</a>"),
              std::string::npos);
    EXPECT_EQ(count_of(test::read_file(output / "05-oze.m3u8"), "#EXTINF:"), 101u);
}

// --no-index writes the WAVE files and the logs alone.
TEST_F(Page, NoIndexLeavesOutThePageAndThePlaylists) {
    const test::RunResult result = run_on(DEMO_DISC, {"--no-index"});
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    std::vector<std::string> entries = test::folder_entries(output);
    EXPECT_EQ(entries.size(), static_cast<std::size_t>(all_samples) + 1);
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                            [](const std::string& name) { return ends_with(name, ".wav"); }),
              all_samples);
}

// A page that cannot be written: the summary, then a line that says so, and
// status 1; the WAVE files are all there.
TEST_F(Page, PageThatCannotBeWrittenIsReported) {
    fs::create_directories(output / "index.html");
    const test::RunResult result = run_on(DEMO_DISC);
    EXPECT_EQ(result.status, 1);
    const std::string line = "the page and the playlists are not written: cannot write " +
                             test::host_path(output / "index.html") + ": ";
    const std::size_t at = result.out.find(line);
    ASSERT_NE(at, std::string::npos) << result.out;
    EXPECT_NE(result.out.rfind("every run ended normally", at), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find('\n', at), result.out.size() - 1) << result.out;
    EXPECT_FALSE(fs::exists(output / "whole-disc.m3u8"));
    EXPECT_TRUE(fs::exists(output / "aisatu_010.wav"));
}

}  // namespace
