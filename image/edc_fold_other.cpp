#include "image/edc_fold.h"

// A processor without carry-less multiplication: the tables serve.
bool edc_can_fold() {
    return false;
}

std::uint32_t edc_fold(const unsigned char*, std::size_t, std::uint32_t crc) {
    return crc;
}
