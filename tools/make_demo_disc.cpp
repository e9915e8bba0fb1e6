// Writes a synthetic game disc into a folder: every sample file of the
// catalogue in its directory, each a tone of its own pitch as raw 16-bit mono
// PCM, most significant byte first, at 38000 samples per second.
//
//   make_demo_disc [--spoken] [--speech] FOLDER
//
// By default the sizes are short and spread over the progress boundaries of
// 51200 bytes, a few files holding no byte at all. With --spoken they are those
// of spoken lines, 0.4 to 6 seconds, about 390 MB in all. With --speech the
// samples sound like speech rather than tones: syllables of a voice whose
// pitch glides, with breath noise, which compress about as little as speech.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue.h"
#include "platform/plain_text.h"

namespace {

constexpr double sample_rate = 38000;
constexpr double pi = 3.14159265358979323846;

// Sizes on and beside the progress boundaries, given to every 13th file. The
// empty size comes last, so that the empty files (file index 91 + 104 k) are
// never the first sample of a category, the one a newcomer tries first.
constexpr std::array<std::int64_t, 8> boundary_sizes{2,      51198,  51200,  51202,
                                                     102398, 102400, 120000, 0};

std::uint32_t mix(std::uint32_t value) {
    value ^= value >> 16;
    value *= 0x7feb352dU;
    value ^= value >> 15;
    value *= 0x846ca68bU;
    value ^= value >> 16;
    return value;
}

std::int64_t demo_size(int file_index) {
    if (file_index % 13 == 0) {
        return boundary_sizes[static_cast<std::size_t>(file_index / 13) % boundary_sizes.size()];
    }
    // 0.1 to 0.5 seconds.
    return 2 * (3800 + mix(static_cast<std::uint32_t>(file_index)) % 15200);
}

std::int64_t spoken_size(int file_index) {
    // 0.4 to 6 seconds.
    return 2 * (15200 + mix(static_cast<std::uint32_t>(file_index) + 7919U) % 212801);
}

// A sine of the file's own pitch with short fades, so that it plays without
// clicks, written most significant byte first.
void write_tone(std::FILE* file, std::int64_t byte_count, double frequency) {
    std::int64_t samples = byte_count / 2;
    double step = 2 * pi * frequency / sample_rate;
    double coefficient = 2 * std::cos(step);
    double previous = std::sin(-step);
    double current = 0;
    std::int64_t fade = std::min<std::int64_t>(190, samples / 2);
    std::vector<unsigned char> buffer;
    buffer.reserve(64 * 1024);
    for (std::int64_t n = 0; n < samples; ++n) {
        double gain = 0.3 * 32767;
        if (n < fade) {
            gain *= static_cast<double>(n) / static_cast<double>(fade);
        } else if (samples - n <= fade) {
            gain *= static_cast<double>(samples - n - 1) / static_cast<double>(fade);
        }
        auto value = static_cast<std::int16_t>(std::lround(current * gain));
        auto bits = static_cast<std::uint16_t>(value);
        buffer.push_back(static_cast<unsigned char>(bits >> 8));
        buffer.push_back(static_cast<unsigned char>(bits & 0xFF));
        if (buffer.size() >= 64 * 1024) {
            std::fwrite(buffer.data(), 1, buffer.size(), file);
            buffer.clear();
        }
        double next = coefficient * current - previous;
        previous = current;
        current = next;
    }
    std::fwrite(buffer.data(), 1, buffer.size(), file);
}

// Syllables of 0.1 to 0.3 seconds with short pauses: a pitch of 90 to 250 Hz
// that glides, its first 24 harmonics shaped by two formants that move from
// syllable to syllable, and some noise, written most significant byte first.
void write_speech(std::FILE* file, std::int64_t byte_count, std::uint32_t seed) {
    const std::int64_t samples = byte_count / 2;
    std::uint32_t noise = mix(seed) | 1;
    std::vector<unsigned char> buffer;
    buffer.reserve(64 * 1024);
    double phase = 0;
    std::int64_t syllable_start = 0;
    std::int64_t syllable_length = 0;
    double pitch = 0;
    double glide = 0;
    std::array<double, 24> harmonic_gain{};
    for (std::int64_t n = 0, syllable = 0; n < samples; ++n) {
        if (n - syllable_start >= syllable_length) {
            const std::uint32_t r = mix(seed * 7919U + static_cast<std::uint32_t>(syllable++));
            syllable_start = n;
            syllable_length = static_cast<std::int64_t>(sample_rate * (0.1 + (r % 200) / 1000.0));
            pitch = 90 + (r >> 8) % 160;
            glide = (static_cast<double>((r >> 16) % 100) - 50) / sample_rate;
            const double first = 300 + (r >> 4) % 600;
            const double second = 900 + (r >> 12) % 1500;
            for (std::size_t h = 0; h < harmonic_gain.size(); ++h) {
                const double f = pitch * static_cast<double>(h + 1);
                harmonic_gain[h] = 1 / (1 + std::pow((f - first) / 150, 2)) +
                                   0.5 / (1 + std::pow((f - second) / 250, 2));
            }
        }
        const double t =
            static_cast<double>(n - syllable_start) / static_cast<double>(syllable_length);
        // Voiced for the first four fifths of a syllable, then a pause.
        const double envelope = t < 0.8 ? std::sin(pi * t / 0.8) : 0;
        phase += 2 * pi * (pitch + glide * static_cast<double>(n - syllable_start)) / sample_rate;
        // sin((h + 1) x) = 2 cos(x) sin(h x) - sin((h - 1) x)
        const double twice_cos = 2 * std::cos(phase);
        double below = 0;
        double current = std::sin(phase);
        double voice = 0;
        for (const double gain : harmonic_gain) {
            voice += gain * current;
            const double next = twice_cos * current - below;
            below = current;
            current = next;
        }
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        const double breath = (static_cast<double>(noise >> 16) / 32768.0 - 1) * 0.004;
        const double value = (0.12 * voice * envelope + breath * (0.2 + envelope)) * 32767;
        const auto bits = static_cast<std::uint16_t>(
            static_cast<std::int16_t>(std::lround(std::clamp(value, -32767.0, 32767.0))));
        buffer.push_back(static_cast<unsigned char>(bits >> 8));
        buffer.push_back(static_cast<unsigned char>(bits & 0xFF));
        if (buffer.size() >= 64 * 1024) {
            std::fwrite(buffer.data(), 1, buffer.size(), file);
            buffer.clear();
        }
    }
    std::fwrite(buffer.data(), 1, buffer.size(), file);
}

// The disc path of a sample, as a path below the folder.
std::filesystem::path file_path(const std::filesystem::path& folder, std::int32_t category,
                                std::int32_t number) {
    DiscLocation location = map_sample(category, number);
    std::string disc_path =
        build_source_path('x', location.directory_index, location.bank_prefix, location.code)
            .value();
    std::filesystem::path path = folder;
    std::size_t start = 3;
    for (std::size_t end; (end = disc_path.find('\\', start)) != std::string::npos;
         start = end + 1) {
        path /= disc_path.substr(start, end - start);
    }
    return path / disc_path.substr(start);
}

int usage() {
    std::fputs("usage: make_demo_disc [--spoken] [--speech] FOLDER\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    bool spoken = false;
    bool speech = false;
    std::filesystem::path folder;
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        if (argument == "--spoken") {
            spoken = true;
        } else if (argument == "--speech") {
            speech = true;
        } else if (folder.empty() && !starts_with(argument, "-")) {
            folder = argument;
        } else {
            return usage();
        }
    }
    if (folder.empty()) {
        return usage();
    }
    std::error_code error;
    // No sample lies in VX0A_PCM, but the disc has the directory.
    std::filesystem::create_directories(folder / "VX0A_PCM", error);
    int file_index = 0;
    std::int64_t total = 0;
    for (std::int32_t category = 0; category < category_count; ++category) {
        for (std::int32_t number = 1; number <= sample_count(category); ++number, ++file_index) {
            std::filesystem::path path = file_path(folder, category, number);
            std::filesystem::create_directories(path.parent_path(), error);
            std::FILE* file = std::fopen(path.string().c_str(), "wb");
            if (file == nullptr) {
                std::fprintf(stderr, "make_demo_disc: cannot create %s\n", path.string().c_str());
                return 1;
            }
            std::int64_t size = spoken ? spoken_size(file_index) : demo_size(file_index);
            if (speech) {
                write_speech(file, size, static_cast<std::uint32_t>(file_index));
            } else {
                write_tone(file, size, 200 + 0.75 * file_index);
            }
            bool written = std::ferror(file) == 0;
            if (std::fclose(file) != 0 || !written) {
                std::fprintf(stderr, "make_demo_disc: cannot write %s\n", path.string().c_str());
                return 1;
            }
            total += size;
        }
    }
    std::printf("%d sample files, %lld bytes, in %s\n", file_index, static_cast<long long>(total),
                folder.string().c_str());
    return 0;
}
