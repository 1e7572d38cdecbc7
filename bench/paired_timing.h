// Like against like, and the one place a benchmark's times and ratios come
// from: ours and each peer run in turn in one loop on the same input, so that
// a machine that slows down or speeds up during the run weighs on every side
// alike. The order turns every round, so no side always runs on caches
// another one warmed. Each side keeps every run; ratios are taken between
// medians, and the fastest run is printed beside the median.
//
// Sides run on the calling thread; a peer library that can use threads is
// set to one by its benchmark, as ours uses one.
//
// One call is one set of rounds and one printed line per peer: a benchmark
// using it gives its BENCHMARK a fixed ->Iterations(n) (with a minimum time
// instead, Google Benchmark calls the function several times and each call
// would print).
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <time.h>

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

// One run of a side: the seconds it took, negative when it failed. A side
// that cannot be timed from here (a peer inside another process) measures
// itself and returns what it measured.
using TimedRun = std::function<double()>;

// Seconds of one call; -1 when it reports failure.
inline double time_once(const std::function<bool()>& run) {
    auto t0 = std::chrono::steady_clock::now();
    bool ok = run();
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return ok ? s : -1;
}

// A side timed here around a call that says whether it succeeded.
inline TimedRun timed(std::function<bool()> run) {
    return [run = std::move(run)] { return time_once(run); };
}

// Processor seconds of this thread, and of the whole process (every
// thread), for sides that time themselves: on a busy machine, time spent
// waiting for a processor counts on neither side.
inline double thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
inline double process_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// A side timed by the calling thread's processor time around a call that
// says whether it succeeded: on a busy machine, time spent waiting for a
// processor counts on neither side. Only for sides that do all their work on
// the calling thread.
inline TimedRun cpu_timed(std::function<bool()> run) {
    return [run = std::move(run)] {
        const double t0 = thread_cpu_seconds();
        const bool ok = run();
        const double s = thread_cpu_seconds() - t0;
        return ok ? s : -1;
    };
}

struct Peer {
    std::string name;
    TimedRun run;
};

// Milliseconds with three significant digits or more, so that a side of a
// few microseconds still shows.
inline std::string format_ms(double seconds) {
    const double ms = seconds * 1000;
    char text[32];
    const int decimals = ms >= 100 ? 0 : ms >= 10 ? 1 : ms >= 1 ? 2 : 4;
    std::snprintf(text, sizeof text, "%.*f", decimals, ms);
    return text;
}

// Runs ours and every peer once per benchmark iteration, in turn, then
// prints for each peer "<name>: ours X ms (best B), <peer> Y ms (best B),
// ratio Z" (medians; the ratio is ours / peer), or "<name>: ours X ms (best
// B)" when there is no peer, and sets the counters ours_ms, <peer>_ms and
// ratio (ratio <peer> with several peers). A failing side ends the benchmark
// with an error and prints nothing.
inline void run_rounds(benchmark::State& state, const std::string& name, const TimedRun& ours,
                       const std::vector<Peer>& peers) {
    std::vector<const TimedRun*> sides{&ours};
    for (const Peer& p : peers) {
        sides.push_back(&p.run);
    }
    std::vector<SideTimes> times(sides.size());
    size_t first = 0;
    for (auto _ : state) {
        for (size_t k = 0; k < sides.size(); ++k) {
            const size_t i = (first + k) % sides.size();
            const double s = (*sides[i])();
            if (s < 0) {
                state.SkipWithError(
                    (name + ": " + (i == 0 ? std::string("ours") : peers[i - 1].name) + " failed")
                        .c_str());
                return;
            }
            times[i].seconds.push_back(s);
        }
        first = (first + 1) % sides.size();
    }
    const SideTimes& a = times[0];
    state.counters["ours_ms"] = a.median() * 1000;
    const std::string head =
        name + ": ours " + format_ms(a.median()) + " ms (best " + format_ms(a.best()) + ")";
    if (peers.empty()) {
        std::printf("%s\n", head.c_str());
    }
    for (size_t i = 0; i < peers.size(); ++i) {
        const SideTimes& b = times[i + 1];
        const double ratio = b.median() > 0 ? a.median() / b.median() : 0;
        state.counters[peers[i].name + "_ms"] = b.median() * 1000;
        state.counters[peers.size() == 1 ? "ratio" : "ratio " + peers[i].name] = ratio;
        std::printf("%s, %s %s ms (best %s), ratio %.2f\n", head.c_str(), peers[i].name.c_str(),
                    format_ms(b.median()).c_str(), format_ms(b.best()).c_str(), ratio);
    }
    std::fflush(stdout);
}

// The common case: one peer, both sides timed here.
inline void run_paired(benchmark::State& state, const std::string& name,
                       const std::string& peer_name, const std::function<bool()>& ours,
                       const std::function<bool()>& peer) {
    run_rounds(state, name, timed(ours), {{peer_name, timed(peer)}});
}

} // namespace kv::bench
