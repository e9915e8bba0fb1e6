// The disc image behind a drive letter: a raw or ISO image, the data track of
// a CUE sheet, or a CD device, read through the image reader.
#pragma once

#include <string>

#include "image/image.h"
#include "messages/messages.h"
#include "platform/files.h"

struct ImageDrive {
    HostFile* file = nullptr;
    Volume volume{};
    // The data file that a CUE sheet names, as it names it; empty when the
    // root is the image itself.
    std::string data_file;
};

// Opens the image that a root file or device stands for; the problem says why
// it cannot be used, with the CUE sheet's data file or the system's reason as
// the detail.
RootProblem open_image_drive(const std::string& root, bool is_device, ImageDrive& drive,
                             std::string& detail);

// Closes the image's file.
void close_image_drive(ImageDrive& drive);
