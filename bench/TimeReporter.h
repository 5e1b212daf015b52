#pragma once
// A console reporter that also remembers each benchmark's time per iteration, so that a benchmark
// binary can print the ratio of the engine's time to its baseline's after the runs: the median
// over repetitions when there are repetitions, the single run's time otherwise.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class TTimeReporter : public benchmark::ConsoleReporter {
public:
    // Real (wall-clock) time instead of CPU time; names then carry their arguments ("Name/1000").
    explicit TTimeReporter(bool realTime = false) : real_time_(realTime) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            std::string name = run.run_name.function_name;
            if (real_time_ && !run.run_name.args.empty()) name += "/" + run.run_name.args;
            const double time = real_time_ ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians_[name] = time;
            else if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                singles_[name] = time;
        }
    }

    bool HasMedians() const { return !medians_.empty(); }

    // Prints, per argument, the time of benchmark "top/arg" over that of "bottom/arg" under a
    // heading, one row "arg unit ratio" each.
    void PrintRatios(const char* heading, const std::string& top, const std::string& bottom,
                     const char* unit) const {
        const std::map<std::string, double> times = Times();
        std::printf("\n%s (real time%s)\n", heading, HasMedians() ? ", medians" : "");
        const std::string prefix = top + "/";
        for (const auto& [name, time] : times) {
            if (name.rfind(prefix, 0) != 0) continue;
            const std::string arg = name.substr(prefix.size());
            const auto other = times.find(bottom + "/" + arg);
            if (other == times.end() || other->second <= 0) continue;
            std::printf("  %6s %s %6.3f\n", arg.c_str(), unit, time / other->second);
        }
    }
    // Time per iteration by benchmark name.
    std::map<std::string, double> Times() const {
        std::map<std::string, double> times = singles_;
        for (const auto& [name, time] : medians_) times[name] = time;
        return times;
    }

private:
    bool real_time_;
    std::map<std::string, double> singles_, medians_;
};
