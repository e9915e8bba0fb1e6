// The size probe: the byte count of a disc file, found by reading it to its
// end, with a progress dot after every 51200th byte.
#pragma once

#include <cstdint>
#include <string>

// Ends the run with its message when the file cannot be opened or read, or holds
// 2^31 bytes or more.
std::int32_t probe_size(const std::string& disc_path);
