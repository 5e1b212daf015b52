#pragma once
// A console reporter that also remembers each benchmark's time per iteration, so that a benchmark
// binary can print the ratio of the engine's time to its baseline's after the runs: the median
// over repetitions when there are repetitions, the single run's time otherwise.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

class TTimeReporter : public benchmark::ConsoleReporter {
public:
    // Times() gives real (wall-clock) time instead of CPU time. Benchmarks with arguments are told
    // apart by them: "Name/1000".
    explicit TTimeReporter(bool realTime = false) : real_time_(realTime) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
            const TTimes times{run.GetAdjustedCPUTime(), run.GetAdjustedRealTime()};
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians_[name] = times;
            else if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                singles_[name] = times;
        }
    }

    bool HasMedians() const { return !medians_.empty(); }

    // Prints, per argument, the times of benchmark "top/arg" over those of "bottom/arg" under a
    // heading, one row "arg unit, CPU time ratio, real time ratio" each.
    void PrintRatios(const char* heading, const std::string& top, const std::string& bottom,
                     const char* unit) const {
        const std::map<std::string, double> cpu = Times(false), real = Times(true);
        std::printf("\n%s (CPU time, real time%s)\n", heading, HasMedians() ? "; medians" : "");
        const std::string prefix = top + "/";
        for (const auto& [name, time] : cpu) {
            if (name.rfind(prefix, 0) != 0) continue;
            const std::string arg = name.substr(prefix.size());
            const auto other = cpu.find(bottom + "/" + arg);
            if (other == cpu.end() || other->second <= 0 || real.at(other->first) <= 0) continue;
            std::printf("  %6s %s %6.3f %6.3f\n", arg.c_str(), unit, time / other->second,
                        real.at(name) / real.at(other->first));
        }
    }
    // Time per iteration by benchmark name.
    std::map<std::string, double> Times() const { return Times(real_time_); }
    std::map<std::string, double> Times(bool realTime) const {
        std::map<std::string, double> times;
        for (const auto* source : {&singles_, &medians_})
            for (const auto& [name, t] : *source) times[name] = realTime ? t.real : t.cpu;
        return times;
    }

private:
    struct TTimes {
        double cpu, real;
    };
    bool real_time_;
    std::map<std::string, TTimes> singles_, medians_;
};

// The main of a benchmark program: runs the benchmarks the command line selects with a
// TTimeReporter (real or CPU time), then lets summary print from what the reporter kept.
// Programs that draw keep the software rasteriser on the calling thread unless the environment
// says otherwise, so that the measured thread does all the work.
enum class TRasteriser { Untouched, OnCallingThread };

inline int RunBenchmarks(int argc, char** argv, bool realTime, TRasteriser rasteriser,
                         const std::function<void(const TTimeReporter&)>& summary) {
    if (rasteriser == TRasteriser::OnCallingThread) setenv("LP_NUM_THREADS", "0", 0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TTimeReporter reporter(realTime);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    summary(reporter);
    benchmark::Shutdown();
    return 0;
}
