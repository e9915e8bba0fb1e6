// A builder that finds no memory for its text gives the memory failure, whose
// message is written as it stands. This program's allocator can be told to
// fail.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "catalogue/catalogue.h"
#include "messages/messages.h"

namespace {
bool allocations_fail = false;
}  // namespace

void* operator new(std::size_t size) {
    void* memory = allocations_fail ? nullptr : std::malloc(size == 0 ? 1 : size);
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    return memory;
}

void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}

namespace {

TEST(OutOfMemory, SourcePathGivesTheMemoryFailure) {
    // libc++ keeps up to 22 characters in the string itself, where no
    // allocation can fail.
    if (build_source_path('q', 5, "05", 33).value().size() <= std::string().capacity()) {
        GTEST_SKIP() << "this standard library holds a source path without allocating";
    }
    allocations_fail = true;
    OrFailure<std::string> path = build_source_path('q', 5, "05", 33);
    allocations_fail = false;
    ASSERT_TRUE(path.failed());
    EXPECT_EQ(path.failure().failure, Failure::memory);
    EXPECT_TRUE(path.failure().name.empty());
    EXPECT_TRUE(path.failure().explanation.empty());
    // The same builders succeed once there is storage again.
    EXPECT_EQ(build_source_path('q', 5, "05", 33).value(), "q:\\VX05_PCM\\0521.MUS");
}

TEST(OutOfMemory, MessageNeedsNoStorage) {
    allocations_fail = true;
    std::string_view message = unformatted_message(Failure::memory);
    allocations_fail = false;
    EXPECT_EQ(message, "error in cinput\n");
}

}  // namespace
