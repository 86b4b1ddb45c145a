#pragma once
// Shared pieces of the editor model benchmarks: a meter of the GUI thread's event-loop latency, a watch
// of the model's stores, projects made with the product's own storage and the edit benchmarks' table.

#include "project/projecttypes.h"
#include "voices/localvoices.h"

#include <QElapsedTimer>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

// A timer due every few milliseconds on the GUI thread; the longest lateness of a tick is the longest
// time the event loop could not run. On a shared machine part of that is waiting for a processor, so
// the thread's own processor time between two ticks is kept too: the longest time the thread was busy.
class ProjectModel;

class StallMeter {
public:
    StallMeter();
    void reset();
    double worstMs() const { return worst_ / 1e6; }
    double worstBusyMs() const { return worstBusy_ / 1e6; }
    // Stalls longer than a frame (16 ms) since the last reset, and the seconds metered.
    int overFrame() const { return overFrame_; }
    double seconds() const;

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 lastBusy_ = 0;
    qint64 worst_ = 0;
    qint64 worstBusy_ = 0;
    qint64 since_ = 0;
    int overFrame_ = 0;
};

// The stalls a floor shows with nothing of the product running, to set the product's own beside.
struct StallFloor {
    double seconds = 0;
    double longestMs = 0;
    int overFrame = 0; // stalls longer than 16 ms
};

// The machine's own stalls, which every thread here suffers: a loop on the calling thread that does
// nothing but read the clock, for the given seconds. On a virtual machine a long gap between two reads
// is the host taking the processor away; the guest counts it as the thread's own processor time.
StallFloor measureMachineStalls(double seconds);
void printMachineStalls(const StallFloor& stalls);

// The floor of any event loop here: the meter's own ticks with nothing else to do, for the given
// seconds. The meter starts afresh before and after.
StallFloor measureEmptyEventLoop(StallMeter& meter, double seconds);
void printEmptyEventLoop(const StallFloor& stalls);

// Sends what the player plays to a file (SDL's disk driver) in folder, before the application
// starts; returns the file's path.
std::string useDiskAudio(const std::string& folder);

// Installs a generated voice (the realistic benchmark voice when `bench`); false with a message on
// standard error.
bool makeBenchVoice(const std::string& uid, bool bench, LocalVoice& voice);

// A new project in the projects folder with one segment per text, spoken by the voice. Returns its
// folder, or "" with a message on standard error.
std::string makeBenchProject(const std::string& name, const LocalVoice& voice,
                             const std::vector<std::string>& texts);

// Opens the project in the model with this build's conversion worker, waiting up to timeoutMs.
void openBenchModel(ProjectModel& model, const std::string& folder, int timeoutMs);

// Gives every segment current audio of the given length (a tone), as if converted long ago.
bool giveCurrentAudio(const std::string& folder, double secondsPerSegment);

// The edit benchmarks' project: a generated voice and `segments` segments of ordinary text. Returns its
// folder, or "" with a message on standard error.
std::string makeEditBenchProject(const std::string& name, int segments);

// One kind of edit in the edit benchmarks: how long after the last key each was stored, and the worst
// GUI stall around them.
struct EditFigures {
    explicit EditFigures(const char* edit) : name(edit) {}
    const char* name;
    std::vector<double> storedAfterMs;
    std::vector<double> roundStallMs; // each round's longest GUI stall
    double worstBusyMs = 0;
    int overFrame = 0; // stalls longer than 16 ms in all rounds
    double seconds = 0;
    void add(const StallMeter& meter);
};

// Prints the edit benchmarks' table.
void printEditFigures(double openMs, double openStallMs, double openBusyMs,
                      const std::vector<const EditFigures*>& edits);

double msSince(const QElapsedTimer& timer);
double median(std::vector<double> values);
double largest(const std::vector<double>& values);

// When the model last finished storing, on one clock: a store that starts and ends within one pass of
// the event loop is still seen.
class StoreWatch {
public:
    explicit StoreWatch(ProjectModel& model);
    double nowMs() const { return msSince(clock_); }
    // Waits for a store that ends after sinceMs; the time from sinceMs to its end.
    double storedAfter(double sinceMs);

private:
    ProjectModel& model_;
    QElapsedTimer clock_;
    double lastDoneMs_ = -1;
};

// Watches a growing file (the output of SDL's disk audio driver) for its first non-zero byte: the
// moment the first non-silent sample was written, on the steady clock.
class SoundWatch {
public:
    explicit SoundWatch(std::string path);
    ~SoundWatch();
    bool heard() const { return heard_; }
    std::chrono::steady_clock::time_point when() const { return when_; }

private:
    void watch();

    std::string path_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> heard_{false};
    std::chrono::steady_clock::time_point when_;
    std::thread thread_;
};

double msBetween(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to);
