// The copy loop's own work, apart from the disc and the file system: the
// exchange of byte pairs, and that with a progress dot per step.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "platform/console.h"
#include "wave/wave.h"

namespace {

void swap_pairs(benchmark::State& state) {
    std::vector<unsigned char> block(static_cast<std::size_t>(state.range(0)), 0x5A);
    for (auto _ : state) {
        swap_byte_pairs(block.data(), block.size());
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(swap_pairs)->Arg(progress_step)->Arg(4 << 20);

// A 64 MiB sample in memory, step by step with its dots, as the copy goes
// through a disc file; the dots go to a buffered /dev/null.
void swap_and_dots(benchmark::State& state) {
    constexpr std::size_t sample_size = 64 << 20;
    std::vector<unsigned char> sample(sample_size, 0x5A);
    if (std::freopen("/dev/null", "w", stderr) == nullptr) {
        state.SkipWithError("cannot send standard error to /dev/null");
        return;
    }
    prepare_console();
    for (auto _ : state) {
        for (std::size_t position = 0; position < sample_size; position += progress_step) {
            write_err(".");
            swap_byte_pairs(sample.data() + position,
                            std::min(progress_step, sample_size - position));
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sample_size));
}
BENCHMARK(swap_and_dots);

}  // namespace

BENCHMARK_MAIN();
