// A builder that finds no memory for its text writes the memory message and
// ends the run. This program's allocator can be told to fail.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <new>
#include <string>

#include "catalogue/catalogue.h"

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

TEST(OutOfMemory, SourcePathWritesTheMemoryMessage) {
    // libc++ keeps up to 22 characters in the string itself, where no
    // allocation can fail.
    if (build_source_path('q', 5, "05", 33).size() <= std::string().capacity()) {
        GTEST_SKIP() << "this standard library holds a source path without allocating";
    }
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);  // the message is matched on standard error
            allocations_fail = true;
            build_source_path('q', 5, "05", 33);
        },
        testing::ExitedWithCode(1), "^error in cinput\n$");
}

}  // namespace
