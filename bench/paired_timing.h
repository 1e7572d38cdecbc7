// Like against like: ours and the peer run alternately in one loop, on the
// same input, so that a machine that slows down or speeds up during the run
// weighs on both alike. Each side keeps its fastest and its median run; the
// ratio is taken between the medians.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace kv::bench {

struct SideTimes {
    std::vector<double> seconds;
    double median() const {
        if (seconds.empty()) {
            return 0;
        }
        std::vector<double> s = seconds;
        std::sort(s.begin(), s.end());
        return s[s.size() / 2];
    }
    double best() const {
        return seconds.empty() ? 0 : *std::min_element(seconds.begin(), seconds.end());
    }
};

// Seconds of one call; -1 when it reports failure.
inline double time_once(const std::function<bool()>& run) {
    auto t0 = std::chrono::steady_clock::now();
    bool ok = run();
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return ok ? s : -1;
}

// Runs `ours` and `peer` alternately once per benchmark iteration, then
// prints "<name>: ours X ms, <peer_name> Y ms, ratio Z" (medians) and sets
// the counters. A failing side ends the benchmark with an error.
inline void run_paired(benchmark::State& state, const std::string& name,
                       const std::string& peer_name, const std::function<bool()>& ours,
                       const std::function<bool()>& peer) {
    SideTimes a, b;
    bool flip = false;
    for (auto _ : state) {
        // The order alternates too, so neither side always runs on a cache
        // the other one warmed.
        double ta = 0, tb = 0;
        if (flip) {
            tb = time_once(peer);
            ta = time_once(ours);
        } else {
            ta = time_once(ours);
            tb = time_once(peer);
        }
        flip = !flip;
        if (ta < 0 || tb < 0) {
            state.SkipWithError((ta < 0 ? "ours failed" : (peer_name + " failed")).c_str());
            return;
        }
        a.seconds.push_back(ta);
        b.seconds.push_back(tb);
    }
    const double ratio = b.median() > 0 ? a.median() / b.median() : 0;
    state.counters["ours_ms"] = a.median() * 1000;
    state.counters["peer_ms"] = b.median() * 1000;
    state.counters["ratio"] = ratio;
    std::printf("%s: ours %.1f ms (best %.1f), %s %.1f ms (best %.1f), ratio %.2f\n", name.c_str(),
                a.median() * 1000, a.best() * 1000, peer_name.c_str(), b.median() * 1000,
                b.best() * 1000, ratio);
    std::fflush(stdout);
}

} // namespace kv::bench
