/*
 * Recognises archives and packed files by their first bytes and turns them down with a problem
 * that names the kind. The yes-or-no test and the opening both go through the same match, so each
 * reads the start of the file anew. Nothing is unpacked here.
 */
#include "image/archives.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "image/basics.h"

namespace {

struct Signature {
    ArchiveKind kind;
    std::string_view first_bytes;
};

using namespace std::string_view_literals;
// The sv suffix keeps zero bytes in the length, which a plain C string would cut at. The xz
// literal is split because the 7 would otherwise be read as another hex digit of \xFD.
constexpr std::array<Signature, 9> signatures{{
    {ArchiveKind::zip, "PK\x03\x04"sv},
    // An empty archive, and one of several parts.
    {ArchiveKind::zip, "PK\x05\x06"sv},
    {ArchiveKind::zip, "PK\x07\x08"sv},
    {ArchiveKind::seven_zip, "7z\xBC\xAF\x27\x1C"sv},
    // RAR 1.5 to 4, and 5.
    {ArchiveKind::rar, "Rar!\x1A\x07"sv},
    {ArchiveKind::gzip, "\x1F\x8B"sv},
    {ArchiveKind::xz,
     "\xFD"
     "7zXZ\0"sv},
    {ArchiveKind::pbp, "\0PBP"sv},
    {ArchiveKind::cso, "CISO"sv},
}};

// Must be no less than the longest entry above, or that entry could never match.
constexpr std::size_t longest_signature = 6;

}  // namespace

std::optional<ArchiveKind> archive_kind(const ImageReader& file) {
    std::array<unsigned char, longest_signature> start{};
    const std::size_t size =
        static_cast<std::size_t>(std::min<std::uint64_t>(file.size, start.size()));
    if (!read_fully(file, 0, start.data(), size)) {
        return std::nullopt;
    }
    const std::string_view bytes(reinterpret_cast<const char*>(start.data()), size);
    for (const Signature& signature : signatures) {
        // A file shorter than a signature gives a shorter piece, which compares unequal; two bytes
        // are still enough to match gzip.
        if (bytes.substr(0, signature.first_bytes.size()) == signature.first_bytes) {
            return signature.kind;
        }
    }
    return std::nullopt;
}

bool is_archive(const ImageReader& file) {
    return archive_kind(file).has_value();
}

FormatOpening open_archive(FormatInput input) {
    switch (archive_kind(input.file->view()).value_or(ArchiveKind::zip)) {
        case ArchiveKind::zip:
            return no_disc(ImageProblem::zip_archive);
        case ArchiveKind::seven_zip:
            return no_disc(ImageProblem::seven_zip_archive);
        case ArchiveKind::rar:
            return no_disc(ImageProblem::rar_archive);
        case ArchiveKind::gzip:
            return no_disc(ImageProblem::gzip_file);
        case ArchiveKind::xz:
            return no_disc(ImageProblem::xz_file);
        case ArchiveKind::pbp:
            return no_disc(ImageProblem::pbp_file);
        case ArchiveKind::cso:
            return no_disc(ImageProblem::cso_file);
    }
    // Reached only by a kind that has no case above.
    return no_disc(ImageProblem::not_a_disc);
}
