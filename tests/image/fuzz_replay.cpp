// The fuzz target's driver where the compiler has no libFuzzer: each file
// named on the command line is one input, run once, so that the target
// builds with every compiler and a crash file replays under a debugger.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size);

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::ifstream file(argv[i], std::ios::binary);
        if (!file) {
            std::fprintf(stderr, "fuzz_image: cannot read %s\n", argv[i]);
            return 1;
        }
        const std::vector<unsigned char> input((std::istreambuf_iterator<char>(file)),
                                               std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    return 0;
}
