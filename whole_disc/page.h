// The extracted disc as a page to look at and listen to (index.html: every
// category in the menu's order, each sample with its waveform and a player)
// and as playlists, made from the WAVE files in the output folder, each read
// once.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A waveform is drawn in this many columns, whatever the sample's length.
constexpr std::size_t waveform_columns = 96;

// What the page shows of one WAVE file.
struct WaveSummary {
    std::uint64_t file_bytes = 0;
    std::uint32_t data_bytes = 0;  // as its header declares them
    // The loudest sample of each column, as a share of full scale in 0..255.
    std::array<std::uint8_t, waveform_columns> peaks{};
};

// Takes a WAVE file of mono 16-bit PCM as vxtract writes it, piece by piece
// from its first byte.
class WaveScanner {
  public:
    void take(const unsigned char* bytes, std::size_t size);
    // None when the file is no such WAVE file, or shorter than its header says.
    std::optional<WaveSummary> finish();

  private:
    std::array<unsigned char, 44> header_{};
    std::uint64_t seen_ = 0;
    WaveSummary summary_;
    bool header_read_ = false;
    bool valid_ = true;
    int low_byte_ = -1;  // of a sample split between two pieces
};

struct PageEntry {
    std::int32_t category;
    std::int32_t number;
    std::string file_name;            // such as tavira_007.wav
    std::optional<WaveSummary> wave;  // none when the file was not written
    std::string missing_reason;       // why, as the summary gives it
};

// Every sample of the catalogue, in the menu's order.
std::vector<PageEntry> page_entries();

std::string disc_page(const std::vector<PageEntry>& entries);

struct Playlist {
    std::string file_name;  // such as 05-oze.m3u8
    std::string text;
};
// One a category, and one of the whole disc, of the files written.
std::vector<Playlist> disc_playlists(const std::vector<PageEntry>& entries);

// A sample's duration as the page shows it, m:ss.s, from its data bytes.
std::string shown_duration(std::uint32_t data_bytes);
// A text as HTML shows it as written.
std::string html_escaped(std::string_view text);
