#pragma once

// The summary a benchmark program prints under its table: its figures and the ratios against the
// references measured in the same run.
//
// The reporter keeps one representative result per benchmark: the median aggregate when the
// program runs with repetitions (bench/run.sh asks for three), else the single run. Other
// aggregates (mean, standard deviation, coefficient of variation) are never taken for a figure.
// Benchmarks are looked up by function name and arguments ("BM_SaveToFile/1"); run settings
// such as min_time or real_time do not take part in the name.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kestryl::bench {

class SummaryReporter final : public benchmark::ConsoleReporter {
public:
    struct Result {
        double realSeconds = 0; // real time per iteration
        std::map<std::string, double> counters;
        bool fromMedian = false;
    };

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) {
                continue;
            }
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && !median) {
                continue;
            }
            std::string key = run.run_name.function_name;
            if (!run.run_name.args.empty()) {
                key += "/" + run.run_name.args;
            }
            Result& result = results_[key];
            if (result.fromMedian && !median) {
                continue; // a repetition never replaces the median of its benchmark
            }
            result.realSeconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            result.counters.clear();
            for (const auto& [name, counter] : run.counters) {
                result.counters[name] = counter.value;
            }
            result.fromMedian = median;
        }
    }

    std::optional<double> realSeconds(const std::string& name) const {
        const auto it = results_.find(name);
        if (it == results_.end() || it->second.realSeconds <= 0) {
            return std::nullopt;
        }
        return it->second.realSeconds;
    }

    std::optional<double> counter(const std::string& name, const std::string& counterName) const {
        const auto it = results_.find(name);
        if (it == results_.end()) {
            return std::nullopt;
        }
        const auto found = it->second.counters.find(counterName);
        if (found == it->second.counters.end()) {
            return std::nullopt;
        }
        return found->second;
    }

private:
    std::map<std::string, Result> results_;
};

// A goal for a ratio: at most (times) or at least (speeds) this value.
struct RatioGoal {
    double value = 0;
    bool atMost = true;
};

// One summary line: the measured figure, its reference and their ratio, e.g.
//   "driver command round trip 41.2 us, raw link command 37.0 us: ratio 1.11 (goal <= 1.2) ok".
// Figures are multiplied by `scale` for printing in `unit`. A figure that was not measured is
// named as missing, never printed as 0. Returns whether the goal was met (true without a goal).
inline bool printRatio(const std::string& what, std::optional<double> measured,
                       const std::string& referenceName, std::optional<double> reference, double scale,
                       const char* unit, std::optional<RatioGoal> goal = std::nullopt) {
    if (!measured || !reference || *reference <= 0) {
        std::printf("%s: not measured (%s missing; a benchmark above failed or was filtered out)\n",
                    what.c_str(), !measured ? "figure" : "reference");
        return false;
    }
    const double ratio = *measured / *reference;
    std::printf("%s %.3g %s, %s %.3g %s: ratio %.2f", what.c_str(), *measured * scale, unit,
                referenceName.c_str(), *reference * scale, unit, ratio);
    if (!goal) {
        std::printf("\n");
        return true;
    }
    const bool met = goal->atMost ? ratio <= goal->value : ratio >= goal->value;
    std::printf(" (goal %s %g) %s\n", goal->atMost ? "<=" : ">=", goal->value, met ? "ok" : "MISSES GOAL");
    return met;
}

} // namespace kestryl::bench
