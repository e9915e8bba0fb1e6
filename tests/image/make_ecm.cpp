// make_ecm [--replace] IMAGE ECM: writes the ECM image of IMAGE, as download
// sites keep raw images, through the tests' own encoder; --replace removes
// IMAGE afterwards, so that only the ECM lies beside a sheet that names it.
#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/image/ecm_writer.h"

int main(int argc, char** argv) {
    int first = 1;
    const bool replace = argc > 1 && std::string(argv[1]) == "--replace";
    first += replace ? 1 : 0;
    if (argc - first != 2) {
        std::fprintf(stderr, "usage: make_ecm [--replace] IMAGE ECM\n");
        return 2;
    }
    const std::filesystem::path image_path = std::filesystem::absolute(argv[first]);
    const std::string image_text = image_test::read_file(image_path);
    const image_test::Bytes image(image_text.begin(), image_text.end());
    image_test::write_file(std::filesystem::absolute(argv[first + 1]),
                           image_test::encode_ecm(image));
    if (replace) {
        std::filesystem::remove(image_path);
    }
    return 0;
}
