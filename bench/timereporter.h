#pragma once
// A console reporter that also keeps each benchmark's real time per iteration, by name, for
// the ratios a benchmark prints after its runs.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace benchutil {

class TimeReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (r.iterations > 0 && !r.error_occurred)
                seconds[r.benchmark_name()] = r.real_accumulated_time / double(r.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};

}  // namespace benchutil
