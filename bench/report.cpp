/*
 * Turns benchmark figures into rows of finished text and joins them into a Markdown table. Each
 * Add call formats its numbers and settles its verdict at once, so Table only reads stored cells
 * and can be called again after more rows. Where a call takes numbers to judge, a negative one
 * stands for a figure that was not measured: it prints as "-" and the verdict says so.
 */
#include "report.h"

#include <cstdio>

namespace chiplore::bench {

std::string Format(const char* format, double value)
{
    // Longer results are cut to 63 characters; format must hold exactly one conversion, for a
    // double.
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string WithSeparators(long long value)
{
    std::string digits = std::to_string(value);
    // Works from the right, so an insertion never shifts the places still to come: 1234567 becomes
    // 1234,567, then 1,234,567. Stopping at 0 keeps 123456 from gaining a leading comma.
    for (int i = int(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(std::size_t(i), ",");
    return digits;
}

namespace {

std::string Count(long long n)
{
    return n > 0 ? WithSeparators(n) : "-";
}

std::string Ms(double ms)
{
    return ms < 0 ? "-" : Format(ms < 10 ? "%.2f ms" : "%.1f ms", ms);
}

}  // namespace

void Report::AddRatio(const std::string& figure, long long n, double programMs, double baselineMs,
                      double goal)
{
    // A zero baseline also counts as not measured, since it is the divisor.
    const bool measured = programMs >= 0 && baselineMs > 0;
    const double ratio = measured ? programMs / baselineMs : 0;
    m_rows.push_back({figure, Count(n), Ms(programMs), Ms(baselineMs),
                      measured ? Format("%.2f", ratio) : "-", Format("<= %.2f x", goal),
                      measured ? (ratio <= goal ? "yes" : "no") : "not measured"});
}

void Report::AddLimit(const std::string& figure, long long n, double value, const std::string& unit,
                      double goal)
{
    const bool measured = value >= 0;
    const char* format = value < 10 ? "%.2f " : "%.1f ";
    m_rows.push_back({figure, Count(n), measured ? Format(format, value) + unit : "-", "-", "-",
                      "<= " + Format(goal < 10 ? "%.2f " : "%.0f ", goal) + unit,
                      measured ? (value <= goal ? "yes" : "no") : "not measured"});
}

void Report::AddAtLeast(const std::string& figure, long long n, double value,
                        const std::string& unit, double goal)
{
    // The verdict compares the unrounded value: 59.6 against a goal of 60 prints as 60 but gives
    // "no".
    const bool measured = value >= 0;
    m_rows.push_back({figure, Count(n), measured ? Format("%.0f ", value) + unit : "-", "-", "-",
                      ">= " + Format("%.0f ", goal) + unit,
                      measured ? (value >= goal ? "yes" : "no") : "not measured"});
}

void Report::AddSpeedup(const std::string& figure, long long n, double programMs, double baselineMs,
                        double goal)
{
    // The division is the other way round from AddRatio, so here programMs must be above zero: 30
    // ms against a program time of 12 ms gives 2.50 x faster.
    const bool measured = programMs > 0 && baselineMs >= 0;
    const double speedup = measured ? baselineMs / programMs : 0;
    m_rows.push_back({figure, Count(n), Ms(programMs), Ms(baselineMs),
                      measured ? Format("%.2f x faster", speedup) : "-",
                      Format(">= %.1f x faster", goal),
                      measured ? (speedup >= goal ? "yes" : "no") : "not measured"});
}

void Report::AddInformative(const std::string& figure, long long n, const std::string& program,
                            const std::string& baseline, const std::string& ratio)
{
    m_rows.push_back({figure, Count(n), program, baseline, ratio, "-", "-"});
}

void Report::AddSkipped(const std::string& figure, const std::string& goal, const std::string& why)
{
    // The goal is printed as given, so the caller includes any "<=" or unit.
    m_rows.push_back({figure, "-", "skipped: " + why, "-", "-", goal, "skipped"});
}

std::string Report::Table() const
{
    auto line = [](const std::vector<std::string>& cells) {
        std::string row = "|";
        for (const std::string& cell : cells)
            row += " " + cell + " |";
        return row + "\n";
    };
    std::string table = line({"figure", "N", "program", "baseline", "ratio", "goal", "met"});
    // The colons right-align the number columns; this row needs as many cells as the heading.
    table += line({"---", "---:", "---:", "---:", "---:", "---", "---"});
    for (const Row& r : m_rows)
        table += line({r.figure, r.n, r.program, r.baseline, r.ratio, r.goal, r.met});
    return table;
}

}  // namespace chiplore::bench
