#pragma once

#include <string>
#include <vector>

namespace chiplore::bench {

// The benchmark's table: one row per figure, each with its goal and
// whether this run met it. Rows are added in the order they are printed;
// a figure that could not be measured here says why in place of its
// numbers.
class Report {
public:
    // A ratio of the program to its baseline, which meets its goal at or
    // below goal.
    void AddRatio(const std::string& figure, long long n, double programMs, double baselineMs,
                  double goal);
    // A figure of its own (a time, a size), which meets its goal at or
    // below goal; unit is printed after each number.
    void AddLimit(const std::string& figure, long long n, double value, const std::string& unit,
                  double goal);
    // A figure of its own that meets its goal at or above goal.
    void AddAtLeast(const std::string& figure, long long n, double value, const std::string& unit,
                    double goal);
    // How many times faster the program is than its baseline, which meets
    // its goal at or above goal.
    void AddSpeedup(const std::string& figure, long long n, double programMs, double baselineMs,
                    double goal);
    // A row that informs and has no goal.
    void AddInformative(const std::string& figure, long long n, const std::string& program,
                        const std::string& baseline, const std::string& ratio);
    // A figure that was not measured, with the reason and its goal.
    void AddSkipped(const std::string& figure, const std::string& goal, const std::string& why);

    // The table, in Markdown.
    std::string Table() const;

private:
    struct Row {
        std::string figure, n, program, baseline, ratio, goal, met;
    };
    std::vector<Row> m_rows;
};

std::string Format(const char* format, double value);
std::string WithSeparators(long long value);

}  // namespace chiplore::bench
