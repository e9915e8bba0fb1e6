// Files that a player may name in place of the disc image they hold: archives
// and the containers of other consoles' emulators, known by their first bytes,
// so that the hint can say what the file is and what to do with it.
#pragma once

#include <optional>

#include "image/format.h"
#include "image/image.h"

enum class ArchiveKind { zip, seven_zip, rar, gzip, xz, pbp, cso };

std::optional<ArchiveKind> archive_kind(const ImageReader& file);

// The row of the table of formats: a file that is one of these is answered
// with what it is.
bool is_archive(const ImageReader& file);
FormatOpening open_archive(FormatInput input);
