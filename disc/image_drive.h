// The disc image behind a drive letter: a raw or ISO image, the data track of
// a CUE sheet, of a CloneCD or Alcohol descriptor's data file or of a Nero
// image, or a CD device, read through the image reader.
#pragma once

#include <string>

#include "image/chd.h"
#include "image/image.h"
#include "messages/messages.h"
#include "messages/root_problems.h"
#include "platform/files.h"

struct ImageDrive {
    HostFile* file = nullptr;
    // The CHD that the volume is read from, decoding the host file.
    ChdDiscPointer chd;
    Volume volume{};
    // The name of the data file that a sheet or descriptor names, as the host
    // found it; empty when the root is the image itself.
    std::string data_file;
};

// Opens the image that a root file or device stands for; the problem says why
// it cannot be used, with the data file that a sheet or descriptor names, or
// the system's reason, as the detail.
RootProblem open_image_drive(const std::string& root, ImageDrive& drive, std::string& detail);

// Closes the image's file.
void close_image_drive(ImageDrive& drive);
