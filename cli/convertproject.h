#pragma once
// Headless conversion of a project: every stale segment (changed since its audio was made, or without
// audio) is converted by worker processes, joined and recorded one segment at a time, so a failed or
// interrupted run keeps what it finished and the next run converts only the rest.
// `parlona --convert-project DIR [--voices-dir DIR] [--workers N]`.

#include <functional>
#include <string>

class TTSTaskMgr;

struct ProjectConversion {
    int converted = 0;  // segments converted by this run
    int kept = 0;       // segments whose audio was already current
    int sentences = 0;  // sentences converted by this run
    double seconds = 0; // audio made by this run
};

// Needs a Qt application object (it runs an event loop while the workers convert). progress gets the
// converted fraction of the sentences to do. False with `error` (naming the segment) on the first
// failure; the segments finished before it stay converted. The workers of `mgr` stay for the next
// project, with their voices loaded.
bool convertProjectStale(const std::string& folder, TTSTaskMgr& mgr,
                         const std::function<void(double)>& progress, ProjectConversion& result,
                         std::string& error);

// The command; returns the exit status.
int convertProjectMain(int argc, char* argv[]);
