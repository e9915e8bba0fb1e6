// The explanation lines of a file of a disc image that cannot be read: the
// words of each fault that a reader of the image stack gives, and of a file
// too large for a sample.
#pragma once

#include <cstdint>
#include <string>

#include "image/image.h"
#include "platform/console.h"

// The failed read of a file on an image, as the line names it.
struct ImageFileRead {
    std::string disc_name;  // on the disc, such as VX05_PCM/0521.MUS
    std::string root;       // the drive's root, as the host names it
    std::string data_file;  // the data file's name where a sheet or descriptor named one
    std::uint64_t reached;  // bytes read before the failure
    std::uint64_t counted;  // bytes the file was to have
};
TextLine image_read_failure_line(const ImageFileRead& read, const ImageFault& fault);
// How a reader failed, for a root that cannot be read: the system's reason,
// or what is wrong with a hunk of a CHD; a host text.
std::string image_fault_reason(const ImageFault& fault);

// A sector's place in its file as a sheet's INDEX gives it: minutes,
// seconds and frames of 75 from the file's start.
std::string time_in_file(std::uint64_t sector);

TextLine image_too_large_line(const std::string& disc_name, const std::string& root,
                              std::uint64_t size);
