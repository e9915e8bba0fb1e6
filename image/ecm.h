// An ECM image ("ECM\0", as many download sites keep raw CD images): the
// image's bytes as records of literal bytes and of sectors stored without
// what can be computed again (sync, EDC, P and Q), then an end marker and the
// EDC of the whole image. Known by its first bytes, never by its name. It is
// read as the image it encodes: a walk over the record headers when it opens
// keeps an index of bounded size, and sectors are rebuilt as they are read.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "image/format.h"
#include "image/image.h"

bool looks_like_ecm(const ImageReader& file);

enum class EcmProblem {
    none,
    unreadable,  // the host could not read the record headers
    damaged,     // a header past its bounds, a payload past the end, no end marker
};

// The decoded bytes, a reader that owns the ECM file.
class EcmImage;
struct EcmImageCloser {
    void operator()(EcmImage* image) const;
};
using EcmImagePointer = std::unique_ptr<EcmImage, EcmImageCloser>;

struct EcmOpened {
    EcmProblem problem;
    EcmImagePointer image;  // when problem is none; it has taken the file
    int error = 0;          // the host's error code of an unreadable one
};
// Takes `file` when it opens.
EcmOpened open_ecm(ReaderPointer& file);
ReaderPointer as_reader(EcmImagePointer image);
// The decoded bytes, for a reader of them that does not own the image.
ImageReader ecm_decoded(EcmImage& image);

// The EDC that ends the file, against the EDC of every decoded byte: the one
// check that sees damage inside a stored sector, whose own EDC and parity are
// rebuilt from it. None when the image cannot be read to its end.
struct EcmEdc {
    std::uint32_t stored;
    std::uint32_t computed;
};
std::optional<EcmEdc> ecm_whole_edc(EcmImage& image);

// The row of the table of formats: the file the ECM encodes stands in its
// place, and is known as that file would be.
FormatOpening open_ecm_format(FormatInput input);
