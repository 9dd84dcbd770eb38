// What counting the calls into a pipeline's source and sound output costs:
// each read of the file and each buffer into the output enters and leaves a
// counter, and the watchdog reads the longest one every half second. Alone,
// and with another thread reading the counter all the while (the worst case;
// the watchdog reads it twice a second).
#include "player/open_calls.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

using dorvella::player::OpenCalls;

namespace {

void enterAndLeave(benchmark::State& state) {
    OpenCalls calls;
    for (auto _ : state) {
        const OpenCalls::Call call = calls.enter();
        benchmark::DoNotOptimize(&call);
    }
}
BENCHMARK(enterAndLeave);

void enterAndLeaveWhileRead(benchmark::State& state) {
    OpenCalls calls;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done) benchmark::DoNotOptimize(calls.longestMs());
    });
    for (auto _ : state) {
        const OpenCalls::Call call = calls.enter();
        benchmark::DoNotOptimize(&call);
    }
    done = true;
    reader.join();
}
BENCHMARK(enterAndLeaveWhileRead);

void longestWithTwoInside(benchmark::State& state) {
    OpenCalls calls;
    const OpenCalls::Call first = calls.enter();
    const OpenCalls::Call second = calls.enter();
    for (auto _ : state) benchmark::DoNotOptimize(calls.longestMs());
}
BENCHMARK(longestWithTwoInside);

}  // namespace

BENCHMARK_MAIN();
