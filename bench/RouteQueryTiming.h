#pragma once

#include "foundation/core/Result.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <vector>

#include <benchmark/benchmark.h>

namespace ZandrivelCore::Bench {

// The sample at the share of the sorted samples; 0 when there are none.
inline double QueryPercentile(std::vector<double> samples, double share) {
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    return samples[std::min(samples.size() - 1, size_t(share * double(samples.size())))];
}

// Times each of the count queries alone, reporting the median and 90th
// percentile in milliseconds; one that fails in the warm-up pass is reported
// and left out. The tally, when given, runs after each query of every pass,
// outside the time.
inline void TimeEachQuery(benchmark::State& state, size_t count, const std::function<void(size_t)>& query,
                          const std::function<void()>& tally = nullptr) {
    std::vector<size_t> routed;
    for (size_t i = 0; i < count; ++i) {
        try {
            query(i);
            routed.push_back(i);
            if (tally)
                tally();
        } catch (const Result& result) {
            std::fprintf(stderr, "query %zu fails with code %u\n", i, result.Code());
        }
    }
    state.counters["failed"] = double(count - routed.size());
    std::vector<double> samples;
    for (auto _ : state) {
        for (size_t i : routed) {
            const auto started = std::chrono::steady_clock::now();
            query(i);
            samples.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
            if (tally)
                tally();
        }
    }
    state.counters["median_ms"] = QueryPercentile(samples, 0.5);
    state.counters["p90_ms"] = QueryPercentile(samples, 0.9);
}

} // namespace ZandrivelCore::Bench
