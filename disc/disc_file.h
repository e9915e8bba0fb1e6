// What the files of the disc sources share: a disc path taken apart, the
// table of operations of a source, a drive and an open disc file. For disc/
// alone; its callers know disc/disc.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "disc/disc.h"
#include "disc/image_drive.h"
#include "image/image.h"
#include "messages/messages.h"
#include "messages/root_problems.h"
#include "platform/files.h"

// A disc path taken apart: its drive letter and the names after ":\".
struct DiscPathParts {
    char letter;
    std::vector<std::string_view> names;
};

using Drive = DiscDrives::Drive;

struct SourceOperations {
    // Fills in the file's own fields; false when the file is not there, or
    // when the host refused to open it, with the line that says so in
    // `refusal`.
    bool (*open)(Drive& drive, const DiscPathParts& parts, DiscFile& file, TextLine& refusal);
    DiscRead (*read)(DiscFile& file, unsigned char* buffer, std::size_t size);
    DiscRead (*skip)(DiscFile& file, std::size_t size, unsigned char* scratch);
    void (*close)(DiscFile& file);
    // Why a root that can be used holds no disc file, with the detail the
    // problem's line shows; none when it holds the disc's folders.
    RootProblem (*without_disc)(const Drive& drive, std::string& detail);
};

// What a drive letter stands for, found at its first disc path; what it
// holds is closed when it goes.
struct DiscDrives::Drive {
    Drive() = default;
    ~Drive() = default;
    Drive(const Drive&) = delete;
    Drive& operator=(const Drive&) = delete;

    const SourceOperations* source = nullptr;  // none when the root cannot be used
    std::string variable;                      // VXTRACT_DRIVE_<L> for a letter
    // VXTRACT_DRIVE_<l>, where it is set and the variable is not.
    std::string misnamed;
    std::string root;
    RootProblem problem = RootProblem::none;
    std::string detail;
    ImageStack image;  // closed when the drive goes
};

struct DiscFile {
    const SourceOperations* source = nullptr;
    const Drive* drive = nullptr;
    std::string names;      // on the disc, such as VX05_PCM/0521.MUS
    std::string host_path;  // in a folder
    HostFile* host = nullptr;
    const Volume* volume = nullptr;
    Extent extent{};
    std::uint64_t position = 0;  // bytes read so far
    ImageFault fault{};          // of the image read that failed
};
