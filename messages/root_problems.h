// Why a drive letter's root cannot be used, in the words of the line that
// says so.
#pragma once

#include <string>
#include <vector>

#include "image/format.h"
#include "messages/messages.h"

// Every line that says a drive letter's root cannot be used begins with this,
// so that a program running vxtract can tell such a run from one that ended
// on a disc file.
extern const std::string_view root_problem_prefix;

// Why a drive letter's root cannot be used at all.
enum class RootProblem {
    none,
    missing,                     // nothing is there
    unopenable,                  // it cannot be read
    open_failed,                 // it cannot be opened; the detail is the reason
    read_failed,                 // a read failed; the detail says where and why
    out_of_memory,               // its readers found no memory for opening it
    no_disc_in_drive,            // a CD drive without a disc
    unlistable,                  // a folder that cannot be listed; the detail is the reason
    empty,                       // an empty file
    not_a_disc,                  // a file that is neither a disc image nor a CUE sheet
    no_volume,                   // an image without an ISO 9660 volume
    no_disc_folders,             // a folder or image that holds none of the disc's folders
    disc_folders_below,          // a folder whose subfolder (the detail) holds them
    other_folders_in_image,      // an image whose root holds other names (the detail)
    cue_data_missing,            // the data file that a CUE sheet names is not there
    cue_no_data_track,           // a CUE sheet without a data track
    cue_data_no_volume,          // a CUE sheet's data track holds no ISO 9660 volume
    cue_data_not_a_file,         // a CUE sheet names a FIFO, a device or a folder
    cue_data_unreadable,         // the data file that a CUE sheet names cannot be opened
    cue_data_not_followed,       // a CUE sheet names a share or a device, not looked up
    descriptor_data_missing,     // a .ccd's or .mds's data file is not there
    descriptor_data_not_a_file,  // a .ccd's or .mds's data file is no regular file
    descriptor_data_unreadable,  // a .ccd's or .mds's data file cannot be opened
    descriptor_data_no_volume,   // a .ccd's or .mds's data file holds no ISO 9660 volume
    chd_old_version,             // a CHD of version 3 or 4
    chd_newer_version,           // a CHD of a version after 5
    chd_parent_missing,          // a child CHD whose parent is not beside it
    chd_not_cd,                  // a CHD of a hard disk or another medium
    chd_unknown_codec,           // a CHD compressed in a way not known here
    chd_damaged,                 // a CHD whose header, track list or map is wrong
    chd_no_data_track,           // a CHD of a CD without a data track
    chd_parent_chain_damaged,    // a child CHD whose parents loop or go too deep
    chd_unknown_dvd_codec,       // a DVD's CHD compressed in a way not known here
    ecm_damaged,                 // an ECM file whose records do not hold together
    zip_archive,                 // archives, whose image has to be unpacked first
    seven_zip_archive,
    rar_archive,
    gzip_file,
    xz_file,
    pbp_file,               // a PSP's EBOOT: no image of a CD at all
    cso_file,               // a compressed ISO, to be decompressed first
    playlist_without_disc,  // a playlist none of whose entries holds the disc (the detail)
    images_in_folder,       // a folder that holds images (the detail), not the disc's folders
    nested_playlist,        // a playlist's entry that is itself a playlist
    playlist,               // a playlist, whose entries are tried as roots
};
// The root problem that an image's problem is, in its words.
RootProblem root_problem_of(ImageProblem problem);

// The line on standard error, after the not-found message, that names the root
// as the host sees it, what is wrong with it, and the variable that maps the
// letter. `detail` is a host text: the data file of a CUE sheet or descriptor,
// a reason, a folder, the names an image holds; for a missing parent CHD, the
// SHA-1 it needs, a newline, and the folder searched. `misnamed`, when given,
// is a variable of the same name but for the letter's case, which is set while
// the letter's own is not: the line names it in place of the advice.
TextLine drive_problem_line(char letter, const std::string& root, RootProblem problem,
                            const std::string& variable, const std::string& detail = {},
                            const std::string& misnamed = {});
// What each entry of a playlist was, for the detail of its problem.
struct PlaylistEntry {
    std::string shown;  // as the playlist names it
    RootProblem problem;
    std::string detail;
};
std::string playlist_entries_detail(const std::vector<PlaylistEntry>& entries);

// The line for a drive answer that is no letter, shown escaped.
TextLine not_a_letter_line(char answer);
