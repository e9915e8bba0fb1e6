// The extracted disc as a page to look at and listen to (index.html: every
// category in the menu's order, each sample with its waveform and a player)
// and as playlists, made from the WAVE files in the output folder, each read
// once.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/files.h"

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
    void scan(const unsigned char* bytes, std::size_t count);
    std::uint64_t column_end(std::size_t column) const;

    std::array<unsigned char, 44> header_{};
    std::uint64_t seen_ = 0;
    std::uint64_t samples_ = 0;  // whole ones the header declares
    std::uint64_t sample_ = 0;   // the next one to take
    std::size_t column_ = 0;     // where it lies
    std::uint64_t column_end_ = 0;
    WaveSummary summary_;
    bool header_read_ = false;
    bool valid_ = true;
    int low_byte_ = -1;  // of a sample split between two pieces
};

struct PageEntry {
    std::int32_t category;
    std::int32_t number;
    std::string file_name;            // such as tavira_007.wav
    std::optional<WaveSummary> wave;  // none when there is no such file to show
    // Why not, as host texts: the message and the line that explained it, as
    // the summary gives them for a sample that a run could not write, or what
    // the folder holds in its place.
    std::string missing_message;
    std::string missing_explanation;
};

// Every sample of the catalogue, in the menu's order.
std::vector<PageEntry> page_entries();

// The entry's file in the folder, read once through the host's files: its
// summary, or why there is none.
void read_wave(const std::string& folder, PageEntry& entry);

std::string disc_page(const std::vector<PageEntry>& entries);

struct Playlist {
    std::string file_name;  // such as 05-oze.m3u8
    std::string text;
};
// One a category, and one of the whole disc, of the files written.
std::vector<Playlist> disc_playlists(const std::vector<PageEntry>& entries);

// Writes the page and the playlists into the folder, each replacing what was
// there; one that cannot be written whole is removed again.
std::optional<HostError> write_page_files(const std::string& folder,
                                          const std::vector<PageEntry>& entries);

// The page of the runs' WAVE files, made as the runs go: each run's files are
// read on a thread of its own while the next run writes its own, so that the
// page costs little more than the last run's files.
class PageMaker {
  public:
    explicit PageMaker(std::string folder);
    // Waits for the files in hand.
    ~PageMaker();
    PageMaker(const PageMaker&) = delete;
    PageMaker& operator=(const PageMaker&) = delete;

    // A sample that a run could not write, with the summary's reason, before
    // its run's files are read.
    void not_written(std::int32_t category, std::int32_t number, std::string message,
                     std::string explanation);
    // Reads the category's files from `first` to `last` once those in hand
    // are read.
    void read(std::int32_t category, std::int32_t first, std::int32_t last);
    // Writes the page and the playlists of every file read.
    std::optional<HostError> write();

  private:
    PageEntry* entry(std::int32_t category, std::int32_t number);
    void wait();

    std::string folder_;
    std::vector<PageEntry> entries_;  // never resized, so the reader's stay in place
    std::vector<bool> not_written_;
    std::thread reader_;
};

// A sample's duration as the page shows it, m:ss.s, from its data bytes.
std::string shown_duration(std::uint32_t data_bytes);
// A text as HTML shows it as written; bytes that are no UTF-8 show as U+FFFD.
std::string html_escaped(std::string_view text);
// A relative path as a link names it: `/` between its names, and every byte
// but letters, digits and -._~ percent-encoded.
std::string link_to(std::string_view path);
