#pragma once
// Progress of a headless command on standard error: a bar redrawn in place on a terminal, plain
// "label: N%" lines otherwise (logs, schedulers), each percent at most once.

#include <cstdio>
#include <string>

class ProgressReport {
public:
    // stream is where the report goes; terminal chooses the bar (by default: the stream is a tty).
    explicit ProgressReport(std::string label, std::FILE* stream = stderr);
    ProgressReport(std::string label, std::FILE* stream, bool terminal);
    ProgressReport(const ProgressReport&) = delete;
    ProgressReport& operator=(const ProgressReport&) = delete;
    ~ProgressReport(); // ends a bar's line

    // fraction in [0, 1]; values outside are clamped, a non-number is ignored.
    void update(double fraction);
    void setLabel(const std::string& label);
    // Ends the bar's line (when one is drawn) so that a message can follow on a line of its own.
    void finishLine();

private:
    std::string label_;
    std::FILE* stream_;
    bool terminal_;
    int shown_ = -1;
    bool lineOpen_ = false;
};
