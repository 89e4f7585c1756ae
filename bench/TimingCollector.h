#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace quorvel::bench {

// Console reporter that also keeps each benchmark's wall and CPU seconds per
// iteration, so a program can print ratios between figures of one run.
class Collector : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> seconds;
    std::map<std::string, double> cpuSeconds;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0) {
                seconds[r.run_name.function_name] = r.real_accumulated_time / double(r.iterations);
                cpuSeconds[r.run_name.function_name] = r.cpu_accumulated_time / double(r.iterations);
            }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace quorvel::bench
