// make_hostile_chds ISO FOLDER: writes the damage tests' hostile CHDs of the
// ISO (a raw mode 1 track of it, padded to 12 hunks) into FOLDER, one file
// each, as seeds for the fuzzer (tools/fuzz_image.sh).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/image/chd_fixture.h"
#include "tests/image/hostile_chds.h"

int main(int argc, char** argv) {
    using image_test::Bytes;
    if (argc != 3) {
        std::fputs("usage: make_hostile_chds ISO FOLDER\n", stderr);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    Bytes iso((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in || iso.empty()) {
        std::perror(argv[1]);
        return 1;
    }
    iso.resize(std::max<std::size_t>(iso.size(), 48 * 2048));
    const Bytes frames =
        image_test::frames_of_sectors(image_test::raw_track(iso, {DataMode::mode1, false}));
    const std::filesystem::path folder = argv[2];
    for (const image_test::HostileChd& chd : image_test::hostile_chds()) {
        const Bytes bytes = chd.make(frames);
        std::ofstream out(folder / ("hostile-" + chd.name + ".chd"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::perror(argv[2]);
            return 1;
        }
    }
    return 0;
}
