// chd_read_bench: the image reader alone over a whole disc, as vxtract reads
// it (every sample file twice, in steps of 51200 bytes), from a CHD or from a
// raw or ISO image, so that a CHD's decoding can be set against the reading of
// the BIN that `chdman extractcd` makes of it. As a run does, it tells a CHD
// the files it will read, in their order, unless told --no-plan; and it says
// how long a CHD takes to open (its header, metadata and map), the median of
// a few openings.
//
//   chd_read_bench IMAGE [WORKERS] [--no-plan]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "image/chd.h"
#include "image/image.h"
#include "platform/files.h"

namespace {

ImageRead read_host(void* context, std::uint64_t offset, unsigned char* buffer, std::size_t size) {
    const HostRead read = read_host_file_at(static_cast<HostFile*>(context), offset, buffer, size);
    return {read.bytes, read.failed, {ImageFaultKind::unreadable, read.error}};
}

// "x:\VX05_PCM\0521.MUS" as the names find_file follows.
std::vector<std::string> names_of(const std::string& disc_path) {
    std::vector<std::string> names;
    std::size_t start = 3;
    for (std::size_t end; (end = disc_path.find('\\', start)) != std::string::npos;
         start = end + 1) {
        names.push_back(disc_path.substr(start, end - start));
    }
    names.push_back(disc_path.substr(start));
    return names;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double process_seconds() {
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

// The median time of opening the CHD without workers: what every run pays
// before its first read.
double median_opening(const ImageReader& file) {
    ReaderOptions options;
    options.no_threads = true;
    std::vector<double> times;
    for (int round = 0; round < 21; ++round) {
        const auto start = std::chrono::steady_clock::now();
        const ChdOpened opened = open_chd(file, options);
        times.push_back(seconds_since(start));
    }
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    return times[times.size() / 2];
}

struct Wanted {
    std::vector<std::string> names;
    Extent extent;
};

}  // namespace

int main(int argc, char** argv) {
    bool plan = true;
    if (argc > 2 && std::strcmp(argv[argc - 1], "--no-plan") == 0) {
        plan = false;
        --argc;
    }
    if (argc < 2 || argc > 3) {
        std::fputs("usage: chd_read_bench IMAGE [WORKERS] [--no-plan]\n", stderr);
        return 2;
    }
    HostFile* host = open_host_file(argv[1]);
    if (host == nullptr) {
        std::fprintf(stderr, "chd_read_bench: cannot open %s\n", argv[1]);
        return 1;
    }
    const ImageReader file{host, read_host, host_file_size(host)};
    ChdOpened chd{};
    chd.problem = ChdProblem::not_chd;
    std::optional<Volume> volume;
    const bool is_chd = looks_like_chd(file);
    if (is_chd) {
        const ChdOpened probe = open_chd(file, {});
        if (probe.problem == ChdProblem::none) {
            std::printf("the CHD opens in %.2f ms (header, metadata, map of %u hunks)\n",
                        1e3 * median_opening(file), chd_layout(*probe.disc).hunk_count);
        }
    }
    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = process_seconds();
    if (is_chd) {
        ReaderOptions options;
        options.workers = argc == 3 ? static_cast<unsigned>(std::atoi(argv[2])) : 0;
        chd = open_chd(file, options);
        if (chd.problem != ChdProblem::none) {
            std::fprintf(stderr, "chd_read_bench: not a usable CHD (%d)\n",
                         static_cast<int>(chd.problem));
            return 1;
        }
        volume = open_volume(chd_data_track(*chd.disc), {{2048, 0}, 0});
    } else if (const auto track = find_data_track(file)) {
        volume = open_volume(file, *track);
    }
    if (!volume) {
        std::fprintf(stderr, "chd_read_bench: no volume in %s\n", argv[1]);
        return 1;
    }
    std::vector<Extent> files;
    for (std::int32_t category = 0; category < category_count; ++category) {
        for (std::int32_t number = 1; number <= sample_count(category); ++number) {
            const DiscLocation at = map_sample(category, number);
            const std::vector<std::string> names = names_of(
                build_source_path('x', at.directory_index, at.bank_prefix, at.code).value());
            if (const std::optional<Extent> extent =
                    find_file(*volume, std::vector<std::string_view>(names.begin(), names.end()))) {
                files.push_back(*extent);
            }
        }
    }
    if (chd.disc && plan) {
        std::vector<ByteSpan> spans;
        for (const Extent& extent : files) {
            spans.insert(spans.end(), 2, {std::uint64_t{extent.sector} * 2048, extent.size});
        }
        expect_chd_reads(*chd.disc, spans);
    }
    std::vector<unsigned char> step(51200);
    std::uint64_t bytes = 0;
    for (const Extent& extent : files) {
        for (int pass = 0; pass < 2; ++pass) {
            for (std::uint64_t offset = 0; offset < extent.size; offset += step.size()) {
                const ImageRead read =
                    read_extent(*volume, extent, offset, step.data(), step.size());
                if (read.failed) {
                    std::fprintf(stderr, "chd_read_bench: read error\n");
                    return 1;
                }
                bytes += read.bytes;
            }
        }
    }
    chd.disc.reset();
    close_host_file(host);
    const double seconds = seconds_since(start);
    std::printf("%zu files, %llu bytes read in %.3f s (%.0f MB/s), %.3f s of CPU%s\n", files.size(),
                static_cast<unsigned long long>(bytes), seconds, bytes / seconds / 1e6,
                process_seconds() - cpu_start,
                chd.disc ? (plan ? ", the files handed over" : ", no files handed over") : "");
    return 0;
}
