// What the POSIX files of platform/ leave to each system, since POSIX itself
// has no call for it: Linux's calls in posix_system_linux.cpp, and fallbacks
// that every POSIX system has in posix_system_other.cpp. CMake picks one.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// A pipe whose two ends close on exec; false with errno set when it cannot be
// made.
bool open_pipe(std::array<int, 2>& ends);

// The system's words for a signal, such as "Killed"; empty where it has none.
std::string signal_text(int signal_number);

// Tells the system that the file is read mostly in order, so that it reads
// ahead; nothing where it cannot be told.
void expect_reading_in_order(int descriptor);

// Whether bytes of a file can be skipped without being read into the
// program, and the skip itself: up to `size` bytes from the descriptor's
// position into `sink`, /dev/null opened for writing. As read() returns:
// the count, 0 at the end, or -1 with errno (EINVAL, ENOSYS or EOPNOTSUPP
// for a file that cannot be skipped so).
bool skips_without_reading();
ssize_t skip_without_reading(int sink, int descriptor, std::size_t size);

// The size of the block device open on the descriptor, in bytes; 0 when it
// cannot be learned.
std::uint64_t block_device_size(int descriptor);

// The path of the program running, from the system rather than argv[0];
// empty where the system cannot tell.
std::string running_program_path();

// The error of a drive without a disc in it.
bool is_no_medium_errno(int error);

// Has malloc serve every thread from its main arena, where it keeps arenas
// of address space for threads; nothing where it has no such setting.
void use_one_malloc_arena();
