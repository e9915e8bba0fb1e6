// The size probe: the byte count of a disc file, found by reading it to its
// end, with a progress dot after every 51200th byte.
#pragma once

#include <cstdint>
#include <string>

#include "disc/disc.h"
#include "messages/messages.h"

// The failure instead when the file cannot be opened or read, holds 2^31
// bytes or more, or an interruption comes.
OrFailure<std::int32_t> probe_size(DiscDrives& drives, const std::string& disc_path);
