/*
 * Has DiscDrives read the whole data track and turns the health it gives back into lines of text
 * and an exit status. A source that cannot be checked ends with 2 and an interrupted check with 1,
 * both before any verdict; otherwise there follow the read counts, each bad sector with the WAVE
 * files it touches, the sectors lacking and the check of the whole image where there is one. The
 * same drives object serves the check and then samples_in, which looks up where the samples lie.
 */
#include "whole_disc/check.h"

#include <chrono>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "disc/disc.h"
#include "messages/image_faults.h"
#include "messages/messages.h"
#include "messages/whole_disc.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/host_paths.h"
#include "platform/interruption.h"

namespace {

// The WAVE files whose samples have bytes in `sector` of the track.
std::string samples_in(DiscDrives& drives, char letter, std::uint64_t sector) {
    // A sector can be named for more than one sample, so the search does not stop at the first
    // match.
    std::string names;
    for (std::int32_t category = 0; category < category_count; ++category) {
        for (std::int32_t number = 1; number <= sample_count(category); ++number) {
            const DiscLocation at = map_sample(category, number);
            OrFailure<std::string> path =
                build_source_path(letter, at.directory_index, at.bank_prefix, at.code);
            if (path.failed()) {
                continue;
            }
            const std::optional<DiscDrives::Place> place = drives.place_of(path.value());
            // Rounded up, so that a last sector filled in part counts: 2049 bytes take 2 sectors,
            // 2048 take 1 and an empty file none.
            const std::uint64_t sectors = place ? (place->size + 2047) / 2048 : 0;
            if (place && place->first_sector <= sector && sector < place->first_sector + sectors) {
                OrFailure<std::string> name = build_output_name(category, number);
                names += (names.empty() ? "" : ", ") + (name.failed() ? "" : name.value());
            }
        }
    }
    return names.empty() ? whole_disc_text(WholeDiscText::check_holds_none)
                         : whole_disc_text(WholeDiscText::check_holds, {names});
}

std::string why(const ImageFault& fault) {
    switch (fault.kind) {
        case ImageFaultKind::sector_damaged:
            return whole_disc_text(WholeDiscText::check_damaged);
        case ImageFaultKind::sector_not_dumped:
            return whole_disc_text(WholeDiscText::check_not_dumped);
        case ImageFaultKind::not_a_sector:
            return whole_disc_text(WholeDiscText::check_not_a_sector);
        // Other kinds are told by the host's error text, a kind added later included.
        default:
            return whole_disc_text(WholeDiscText::check_unreadable, {host_error_text(fault.error)});
    }
}

}  // namespace

CheckEnd check_disc(const Source& source) {
    // A path given for the source goes into the letter's environment variable before drives is
    // made and asked about that letter.
    if (source.path) {
        set_environment_value(drive_variable(source.letter), *source.path);
    }
    catch_interruptions(OnInterruption::end_soon);
    const bool on_terminal = output_is_terminal();
    // Counted from here, the first drawing waits 200 ms too, so a quick check draws nothing and
    // has nothing to clear.
    auto drawn_at = std::chrono::steady_clock::now();
    bool drawn = false;
    DiscDrives drives;
    const DiscDrives::Checked checked =
        drives.check(source.letter, [&](std::uint64_t done, std::uint64_t all) {
            const auto now = std::chrono::steady_clock::now();
            if (on_terminal && now - drawn_at > std::chrono::milliseconds(200)) {
                drawn_at = now;
                drawn = true;
                write_out(whole_disc_text(
                    WholeDiscText::bar_drawn,
                    {whole_disc_text(WholeDiscText::check_progress,
                                     {std::to_string(done), std::to_string(all)})}));
                flush_err();
            }
            return interrupted();
        });
    if (drawn) {
        write_out(whole_disc_text(WholeDiscText::bar_cleared));
    }
    switch (checked.kind) {
        case DiscDrives::Checked::Kind::unusable:
            write_err(whole_disc_text(
                WholeDiscText::problem,
                {checked.problem.empty() ? whole_disc_text(WholeDiscText::check_usage)
                                         : joined_text(checked.problem)}));
            return {2, false};
        case DiscDrives::Checked::Kind::folder:
            write_err(
                whole_disc_text(WholeDiscText::problem,
                                {whole_disc_text(WholeDiscText::check_folder, {checked.root})}));
            return {2, false};
        case DiscDrives::Checked::Kind::image:
            break;
    }
    const TrackHealth& track = checked.track;
    // Bad sectors were gone through as well, so 500 read and 3 bad of 1000 are told as 503 of
    // 1000. No verdict follows, as the rest of the track is unknown.
    if (track.interrupted) {
        write_out(whole_disc_text(
            WholeDiscText::check_interrupted,
            {std::to_string(track.read + track.bad.size()), std::to_string(track.sectors)}));
        return {1, true};
    }
    write_out(whole_disc_text(WholeDiscText::check_read,
                              {checked.root, std::to_string(track.read),
                               std::to_string(track.sectors), std::to_string(track.mended)}));
    for (const TrackHealth::Bad& bad : track.bad) {
        // Two numbers are told for a bad sector: file_sector with its time in the file, and
        // sector, which samples_in compares with the places of the disc files.
        const std::string at = whole_disc_text(
            WholeDiscText::check_sector_at,
            {std::to_string(bad.file_sector), time_in_file(bad.file_sector),
             checked.data_file.empty() ? std::string() : " of " + checked.data_file});
        write_out(whole_disc_text(WholeDiscText::check_bad_sector,
                                  {std::to_string(bad.sector), at, why(bad.fault),
                                   samples_in(drives, source.letter, bad.sector)}));
    }
    if (track.lacking != 0) {
        write_out(whole_disc_text(WholeDiscText::check_lacking, {std::to_string(track.lacking)}));
    }
    // Mended sectors do not count against the disc; only bad and lacking ones do.
    bool whole = track.bad.empty() && track.lacking == 0;
    if (checked.whole) {
        // readable is asked first, since holds decides nothing for a check that could not be read.
        // With no such check the sectors alone decide.
        const WholeDiscText said = !checked.whole->readable ? WholeDiscText::check_whole_unread
                                   : checked.whole->holds   ? WholeDiscText::check_whole_holds
                                                            : WholeDiscText::check_whole_fails;
        write_out(whole_disc_text(said, {checked.whole->what}));
        whole = whole && checked.whole->holds && checked.whole->readable;
    }
    write_out(
        whole_disc_text(whole ? WholeDiscText::check_whole_good : WholeDiscText::check_not_whole));
    return {whole ? 0 : 1, false};
}
