// Console output as usual, and the mean real time of each benchmark kept so
// that main() can print the ratios between them.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace kv::bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (!run.error_occurred && run.run_type == Run::RT_Iteration) {
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The time of the first benchmark whose name starts with prefix; 0 when none ran.
    double find(const std::string& prefix) const {
        for (const auto& [name, t] : times) {
            if (name.rfind(prefix, 0) == 0) {
                return t;
            }
        }
        return 0.0;
    }

    std::map<std::string, double> times;
};

} // namespace kv::bench
