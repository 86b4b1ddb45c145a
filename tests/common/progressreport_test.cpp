// Headless progress: percent lines for logs, one bar line for terminals, never a percent twice.
#include "common/progressreport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>

namespace {

std::string readAll(std::FILE* file) {
    // The report wrote to this same file, so its position sits at the end and must be rewound
    // before reading.
    std::rewind(file);
    std::string out;
    char buffer[256];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        out.append(buffer, n);
    }
    return out;
}

TEST(ProgressReportTest, PlainLinesEachPercentOnceAndClamped) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    {
        ProgressReport report("Book", file, false);
        // Eight inputs give three lines. -0.5 clamps to 0% and 7.0 to 100%, 0.004 and 0.501 round
        // to 0% and 50%, which are already printed, and NaN adds no line.
        for (double f : {-0.5, 0.0, 0.004, 0.5, 0.501, std::numeric_limits<double>::quiet_NaN(), 1.0, 7.0}) {
            report.update(f);
        }
    }
    EXPECT_EQ(readAll(file), "Book: 0%\nBook: 50%\nBook: 100%\n");
    std::fclose(file);
}

TEST(ProgressReportTest, TerminalRedrawsOneLineAndEndsIt) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    {
        ProgressReport report("Book", file, true);
        report.update(0.5);
        report.update(1.0);
        report.setLabel("Next");
        report.update(0.0);
    }
    const std::string text = readAll(file);
    // Each redraw starts with a carriage return. The bar is 30 characters, 15 of them filled at
    // 50%, and the percentage is right-aligned. Reaching 100% ends the line, and the unfinished
    // "Next" line is ended when the report goes out of scope.
    EXPECT_EQ(text, "\rBook [###############---------------]  50%"
                    "\rBook [##############################] 100%\n"
                    "\rNext [------------------------------]   0%\n");
    std::fclose(file);
}

} // namespace
