#pragma once
// A console reporter that also remembers each benchmark's time per iteration, so that a benchmark
// binary can print the ratio of the engine's time to its baseline's after the runs: the median
// over repetitions when there are repetitions, the single run's time otherwise.

#include <benchmark/benchmark.h>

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
