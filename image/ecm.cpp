#include "image/ecm.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "image/basics.h"
#include "image/cd_sector.h"
#include "image/edc.h"

namespace {

constexpr std::array<unsigned char, 4> ecm_magic = {'E', 'C', 'M', 0};

// What one unit of each record type stores and gives: a literal byte; a Mode
// 1 sector from its address and data; a form 1 or form 2 sector from its
// subheader on, whose sync and header are literal bytes before it.
enum RecordType : unsigned { literal = 0, mode1 = 1, form1 = 2, form2 = 3 };
constexpr std::array<std::uint32_t, 4> stored_unit = {1, 0x803, 0x804, 0x918};
constexpr std::array<std::uint32_t, 4> decoded_unit = {1, 2352, 2336, 2336};

// The count field's value of the end marker.
constexpr std::uint32_t end_marker = 0xFFFFFFFF;
constexpr std::size_t longest_header = 5;

struct Record {
    std::uint64_t header;   // offset in the file of its header
    std::uint64_t payload;  // of its stored bytes
    std::uint64_t decoded;  // offset of its first decoded byte
    std::uint32_t count;
    RecordType type;
    std::uint64_t decoded_end() const {
        return decoded + std::uint64_t{count} * decoded_unit[type];
    }
    std::uint64_t next_header() const { return payload + std::uint64_t{count} * stored_unit[type]; }
};

// The index keeps at most this many records; where an image has more, it
// keeps every second, then every fourth ..., and a read walks from the kept
// one before it.
constexpr std::size_t most_kept_records = std::size_t{1} << 14;

// The bytes of the file from an offset, read a window at a time, for the
// walk over the record headers.
class HeaderWindow {
  public:
    explicit HeaderWindow(const ImageReader& file) : file_(file) {}
    // Up to `size` bytes at `offset` (fewer at the file's end); none when
    // the host's read fails.
    std::optional<std::size_t> bytes_at(std::uint64_t offset, unsigned char* out,
                                        std::size_t size) {
        if (offset < start_ || offset + size > start_ + filled_) {
            start_ = offset;
            const std::uint64_t left = offset < file_.size ? file_.size - offset : 0;
            const auto wanted =
                static_cast<std::size_t>(std::min<std::uint64_t>(left, window_.size()));
            const ImageRead read = file_.read_at(file_.context, offset, window_.data(), wanted);
            filled_ = std::min(read.bytes, wanted);
            if (read.failed && filled_ < std::min(size, wanted)) {
                error_ = read.fault.error;
                filled_ = 0;
                return std::nullopt;
            }
        }
        const std::size_t present =
            static_cast<std::size_t>(std::min<std::uint64_t>(size, start_ + filled_ - offset));
        std::memcpy(out, window_.data() + (offset - start_), present);
        return present;
    }
    int error() const { return error_; }

  private:
    const ImageReader& file_;
    std::array<unsigned char, 64 * 1024> window_{};
    std::uint64_t start_ = 0;
    std::size_t filled_ = 0;
    int error_ = 0;
};

enum class HeaderRead { record, end, damaged, unreadable };

void put_edc(unsigned char* out, std::uint32_t edc) {
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<unsigned char>(edc >> (8 * i));
    }
}

// The record whose header is at `offset`, decoded from `decoded` on.
HeaderRead read_header(HeaderWindow& window, std::uint64_t file_size, std::uint64_t offset,
                       std::uint64_t decoded, Record& record) {
    std::array<unsigned char, longest_header> bytes{};
    const std::optional<std::size_t> present = window.bytes_at(offset, bytes.data(), bytes.size());
    if (!present) {
        return HeaderRead::unreadable;
    }
    // Bits 6..2 of the first byte are the count's lowest five, bits 1..0 the
    // type; each further byte gives seven more; bit 7 says one follows.
    std::uint64_t value = bytes[0] >> 2 & 0x1F;
    const auto type = static_cast<RecordType>(bytes[0] & 3);
    std::size_t length = 1;
    unsigned shift = 5;
    for (bool more = (bytes[0] & 0x80) != 0; more; ++length, shift += 7) {
        if (length >= *present || length >= longest_header) {
            return HeaderRead::damaged;
        }
        more = (bytes[length] & 0x80) != 0;
        value |= std::uint64_t{bytes[length] & 0x7Fu} << shift;
    }
    if (value > end_marker) {
        return HeaderRead::damaged;
    }
    if (value == end_marker) {
        return type == literal ? HeaderRead::end : HeaderRead::damaged;
    }
    record.header = offset;
    record.payload = offset + length;
    record.decoded = decoded;
    record.type = type;
    record.count = static_cast<std::uint32_t>(value + 1);
    if (record.next_header() > file_size) {
        return HeaderRead::damaged;
    }
    return HeaderRead::record;
}

}  // namespace

// A sector record's unit rebuilt, or a literal record's bytes read, as a read
// of the decoded bytes needs them.
class EcmImage final : public OwnedReader {
  public:
    explicit EcmImage(ReaderPointer owned)
        : file_(std::move(owned)), file(file_->view()), window(file) {}
    ImageRead read_at(std::uint64_t offset, unsigned char* buffer, std::size_t size) override;
    std::uint64_t size() const override { return decoded_size; }
    ImageReader view_of_decoded() { return view(); }
    std::optional<WholeCheck> check_whole() override;
    bool small_reads_are_cheap() const override { return true; }

  private:
    ReaderPointer file_;

  public:
    ImageReader file;          // the ECM file's bytes
    std::vector<Record> kept;  // in order; every `stride`-th record
    std::size_t stride = 1;
    std::uint64_t decoded_size = 0;
    std::uint64_t trailer = 0;  // offset of the stored EDC of the whole image
    // The record last read, and the sector last rebuilt, for reads in order.
    Record current{};
    std::uint64_t rebuilt_at = UINT64_MAX;  // decoded offset of the rebuilt unit
    std::array<unsigned char, 2352> sector{};
    bool parity_made = false;  // of the rebuilt sector: made only when read
    // The stored bytes of the sectors around the one being rebuilt, read a
    // window at a time.
    std::vector<unsigned char> payload = std::vector<unsigned char>(32 * 0x918);
    std::uint64_t payload_start = 0;
    std::size_t payload_filled = 0;
    HeaderWindow window;
};

bool looks_like_ecm(const ImageReader& file) {
    std::array<unsigned char, ecm_magic.size()> start{};
    return read_fully(file, 0, start.data(), start.size()) && start == ecm_magic;
}

namespace {

// Rebuilds unit `unit` of a sector record into image.sector, whose decoded
// bytes begin at `from` within it.
// `size` stored bytes from `offset` of the file, through the window; null
// where the host cannot read them.
const unsigned char* stored_bytes(EcmImage& image, std::uint64_t offset, std::size_t size) {
    if (offset < image.payload_start ||
        offset + size > image.payload_start + image.payload_filled) {
        const std::uint64_t left = offset < image.file.size ? image.file.size - offset : 0;
        const auto wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(left, image.payload.size()));
        image.payload_start = offset;
        image.payload_filled = 0;
        const ExactRead read = read_exactly(image.file, offset, image.payload.data(), wanted);
        if (read.shortfall != Shortfall::none) {
            return nullptr;
        }
        image.payload_filled = wanted;
        if (size > wanted) {
            return nullptr;
        }
    }
    return image.payload.data() + (offset - image.payload_start);
}

// Rebuilds unit `unit` of a sector record into image.sector, whose decoded
// bytes begin at `from` within it. Its parity is made when it is read:
// readers that check a sector's EDC, which holds for every rebuilt one, never
// come to it.
bool rebuild_sector(EcmImage& image, const Record& record, std::uint64_t unit, std::size_t& from) {
    unsigned char* sector = image.sector.data();
    const std::uint32_t size = stored_unit[record.type];
    const unsigned char* stored =
        stored_bytes(image, record.payload + unit * std::uint64_t{size}, size);
    if (stored == nullptr) {
        return false;
    }
    image.parity_made = record.type == form2;
    switch (record.type) {
        case mode1:
            std::memcpy(sector, cd_sync_pattern.data(), cd_sync_pattern.size());
            std::memcpy(sector + 12, stored, 3);
            std::memcpy(sector + 16, stored + 3, 2048);
            sector[15] = 1;
            put_edc(sector + 2064, cd_edc(sector, 2064));
            std::memset(sector + 2068, 0, 8);
            from = 0;
            return true;
        case form1:
            // The parity is computed with the header as zero.
            std::memset(sector, 0, 16);
            std::memcpy(sector + 20, stored, 0x804);
            std::memcpy(sector + 16, sector + 20, 4);
            put_edc(sector + 2072, cd_edc(sector + 16, 2056));
            from = 16;
            return true;
        case form2:
            std::memcpy(sector + 20, stored, 0x918);
            std::memcpy(sector + 16, sector + 20, 4);
            put_edc(sector + 2348, cd_edc(sector + 16, 2332));
            from = 16;
            return true;
        case literal:
            break;
    }
    return false;
}

constexpr std::size_t first_parity_byte = 2076;

// The record that holds decoded byte `offset`, walked to from the kept record
// before it; false where the walk fails.
bool find_record(EcmImage& image, std::uint64_t offset, Record& record) {
    if (image.current.count != 0 && image.current.decoded <= offset &&
        offset < image.current.decoded_end()) {
        record = image.current;
        return true;
    }
    const auto after =
        std::upper_bound(image.kept.begin(), image.kept.end(), offset,
                         [](std::uint64_t at, const Record& kept) { return at < kept.decoded; });
    if (after == image.kept.begin()) {
        return false;
    }
    record = *(after - 1);
    // Reads in order reach the next record from the current one.
    if (image.current.count != 0 && image.current.decoded_end() <= offset &&
        image.current.decoded > record.decoded) {
        record = image.current;
    }
    while (record.decoded_end() <= offset) {
        Record next{};
        if (read_header(image.window, image.file.size, record.next_header(), record.decoded_end(),
                        next) != HeaderRead::record) {
            return false;
        }
        record = next;
    }
    image.current = record;
    return true;
}

ImageRead read_decoded(EcmImage& image, std::uint64_t offset, unsigned char* buffer,
                       std::size_t size) {
    std::size_t done = 0;
    while (done < size && offset + done < image.decoded_size) {
        const std::uint64_t at = offset + done;
        Record record{};
        if (!find_record(image, at, record)) {
            return {done, true, {ImageFaultKind::unreadable, image.window.error()}};
        }
        const std::uint64_t within = at - record.decoded;
        const std::size_t left = size - done;
        if (record.type == literal) {
            const auto piece =
                static_cast<std::size_t>(std::min<std::uint64_t>(left, record.decoded_end() - at));
            const ImageRead read = image.file.read_at(image.file.context, record.payload + within,
                                                      buffer + done, piece);
            done += std::min(read.bytes, piece);
            if (read.failed || read.bytes < piece) {
                return {done, true, {ImageFaultKind::unreadable, read.fault.error}};
            }
            continue;
        }
        const std::uint64_t unit = within / decoded_unit[record.type];
        const std::uint64_t unit_start = record.decoded + unit * decoded_unit[record.type];
        std::size_t from = 0;
        if (image.rebuilt_at != unit_start) {
            image.rebuilt_at = UINT64_MAX;
            if (!rebuild_sector(image, record, unit, from)) {
                return {done, true, {ImageFaultKind::unreadable, 0}};
            }
            image.rebuilt_at = unit_start;
        } else {
            from = record.type == mode1 ? 0 : 16;
        }
        const std::uint64_t in_unit = at - unit_start;
        const auto piece = static_cast<std::size_t>(
            std::min<std::uint64_t>(left, decoded_unit[record.type] - in_unit));
        if (!image.parity_made && from + in_unit + piece > first_parity_byte) {
            encode_sector_parity(image.sector.data());
            image.parity_made = true;
        }
        std::memcpy(buffer + done, image.sector.data() + from + in_unit, piece);
        done += piece;
    }
    return {done, false};
}

}  // namespace

ImageRead EcmImage::read_at(std::uint64_t offset, unsigned char* buffer, std::size_t size) {
    return read_decoded(*this, offset, buffer, size);
}

EcmOpened open_ecm(ReaderPointer& file) {
    if (!looks_like_ecm(file->view())) {
        return {EcmProblem::damaged, nullptr};
    }
    const std::uint64_t file_size = file->size();
    EcmImagePointer image(new EcmImage(std::move(file)));
    std::uint64_t header = ecm_magic.size();
    std::uint64_t decoded = 0;
    std::size_t walked = 0;
    for (;;) {
        Record record{};
        switch (read_header(image->window, file_size, header, decoded, record)) {
            case HeaderRead::unreadable:
                return {EcmProblem::unreadable, nullptr, image->window.error()};
            case HeaderRead::damaged:
                return {EcmProblem::damaged, nullptr};
            case HeaderRead::end:
                if (file_size - header < longest_header + 4) {
                    return {EcmProblem::damaged, nullptr};
                }
                image->trailer = header + longest_header;
                image->decoded_size = decoded;
                return {EcmProblem::none, std::move(image)};
            case HeaderRead::record:
                break;
        }
        if (walked % image->stride == 0) {
            if (image->kept.size() == most_kept_records) {
                // Keep every second record of those kept, at twice the stride.
                std::size_t kept = 0;
                for (std::size_t i = 0; i < image->kept.size(); i += 2) {
                    image->kept[kept++] = image->kept[i];
                }
                image->kept.resize(kept);
                image->stride *= 2;
            }
            if (walked % image->stride == 0) {
                image->kept.push_back(record);
            }
        }
        ++walked;
        header = record.next_header();
        decoded = record.decoded_end();
    }
}

void EcmImageCloser::operator()(EcmImage* image) const {
    delete image;
}

ReaderPointer as_reader(EcmImagePointer image) {
    return ReaderPointer(image.release());
}

ImageReader ecm_decoded(EcmImage& image) {
    return image.view_of_decoded();
}

std::optional<EcmEdc> ecm_whole_edc(EcmImage& image) {
    std::array<unsigned char, 4> stored{};
    if (!read_fully(image.file, image.trailer, stored.data(), stored.size())) {
        return std::nullopt;
    }
    std::vector<unsigned char> buffer(std::size_t{1} << 20);
    std::uint32_t edc = 0;
    for (std::uint64_t at = 0; at < image.decoded_size;) {
        const auto size = static_cast<std::size_t>(
            std::min<std::uint64_t>(buffer.size(), image.decoded_size - at));
        const ImageRead read = read_decoded(image, at, buffer.data(), size);
        if (read.failed || read.bytes < size) {
            return std::nullopt;
        }
        edc = cd_edc(buffer.data(), size, edc);
        at += size;
    }
    return EcmEdc{static_cast<std::uint32_t>(little_endian(stored.data(), 4)), edc};
}

FormatOpening open_ecm_format(FormatInput input) {
    EcmOpened opened = open_ecm(input.file);
    switch (opened.problem) {
        case EcmProblem::none:
            break;
        case EcmProblem::unreadable:
            return no_disc(ImageProblem::unreadable);
        case EcmProblem::damaged:
            return no_disc(ImageProblem::ecm_damaged);
    }
    FormatOpening opening;
    opening.reader = as_reader(std::move(opened.image));
    return opening;
}

std::optional<OwnedReader::WholeCheck> EcmImage::check_whole() {
    const std::optional<EcmEdc> edc = ecm_whole_edc(*this);
    if (!edc) {
        return WholeCheck{"ECM file's own EDC", false, false};
    }
    return WholeCheck{"ECM file's own EDC", edc->stored == edc->computed, true};
}
