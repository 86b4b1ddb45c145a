/*
 * Measures and prepares the editor-model benchmarks. StallMeter runs a precise timer on the thread
 * that built it, and each tick records how late it came and how much thread processor time passed
 * since the previous tick; reset() opens a new measuring window. StoreWatch notes on one clock
 * when the model stops loading, and storedAfter() waits for such a moment. SoundWatch polls a file
 * on its own thread until it finds a non-zero byte, and its destructor stops that thread. The
 * remaining functions build voices, projects and tone audio, and print the result tables.
 */
#include "bench/models/benchsupport.h"

#include "common/qt_osdirs.h"
#include "models/projectmodel.h"
#include "project/ttsproject.h"
#include "tests/support/eventloop.h"
#include "tests/support/testaudio.h"
#include "tests/support/testvoices.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include <time.h>

namespace {

// Tick interval; every tick that arrives later than this is counted as a stall.
constexpr int kTickMs = 4;
// One 16 ms frame in nanoseconds; a stall longer than this counts as a missed frame.
constexpr qint64 kFrameNs = 16000000;

// Processor time used by the calling thread, in nanoseconds; for example 2 s and 5,000,000 ns give
// 2,005,000,000.
qint64 threadCpuNs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<qint64>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

} // namespace

StallMeter::StallMeter() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(kTickMs);
    QObject::connect(&timer_, &QTimer::timeout, [this]() {
        const qint64 now = clock_.nsecsElapsed();
        const qint64 busy = threadCpuNs();
        // Lateness beyond the interval: a tick 24 ms after the previous one gives 20 ms, which is
        // over a frame. An early tick gives a negative value, which the max ignores because worst_
        // starts at 0.
        const qint64 stall = now - last_ - kTickMs * 1000000LL;
        worst_ = std::max(worst_, stall);
        worstBusy_ = std::max(worstBusy_, busy - lastBusy_);
        overFrame_ += stall > kFrameNs ? 1 : 0;
        last_ = now;
        lastBusy_ = busy;
    });
    // The clock and the processor-time baseline start before the timer, so the first tick already
    // has a reference.
    clock_.start();
    lastBusy_ = threadCpuNs();
    timer_.start();
}

void StallMeter::reset() {
    // Rebasing to now keeps the time before the reset from being counted as one long stall at the
    // next tick.
    last_ = clock_.nsecsElapsed();
    since_ = last_;
    lastBusy_ = threadCpuNs();
    worst_ = 0;
    worstBusy_ = 0;
    overFrame_ = 0;
}

double StallMeter::seconds() const {
    return (clock_.nsecsElapsed() - since_) / 1e9;
}

// Blocks the calling thread for the whole time, so its event loop does not run. Every gap between
// two clock reads counts as a stall.
StallFloor measureMachineStalls(double seconds) {
    using Clock = std::chrono::steady_clock;
    StallFloor stalls;
    stalls.seconds = seconds;
    const Clock::time_point start = Clock::now();
    const Clock::time_point end =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    Clock::time_point last = start;
    while (last < end) {
        const Clock::time_point now = Clock::now();
        const double gapMs = std::chrono::duration<double, std::milli>(now - last).count();
        stalls.longestMs = std::max(stalls.longestMs, gapMs);
        // kFrameNs / 1e6 is 16.0 ms.
        stalls.overFrame += gapMs > kFrameNs / 1e6 ? 1 : 0;
        last = now;
    }
    return stalls;
}

StallFloor measureEmptyEventLoop(StallMeter& meter, double seconds) {
    meter.reset();
    // Truncates to whole milliseconds: 2.5 s spins for 2500 ms.
    spinFor(static_cast<int>(seconds * 1000));
    StallFloor stalls;
    stalls.seconds = meter.seconds();
    stalls.longestMs = meter.worstMs();
    stalls.overFrame = meter.overFrame();
    // A second reset keeps these idle ticks out of whatever is measured next.
    meter.reset();
    return stalls;
}

void printEmptyEventLoop(const StallFloor& stalls) {
    // Stalls per second, with 0 when no time was measured so there is no division by zero.
    std::printf("empty event loop, %.0f s: longest stall %.1f ms, %.2f stalls over 16 ms/s\n", stalls.seconds,
                stalls.longestMs, stalls.seconds > 0 ? stalls.overFrame / stalls.seconds : 0.0);
}

void printMachineStalls(const StallFloor& stalls) {
    std::printf("the machine alone, %.0f s of a loop that only reads the clock: longest gap %.1f ms, %d gaps "
                "over 16 ms (%.2f/s)\n",
                stalls.seconds, stalls.longestMs, stalls.overFrame,
                stalls.seconds > 0 ? stalls.overFrame / stalls.seconds : 0.0);
}

bool makeBenchVoice(const std::string& uid, bool bench, LocalVoice& voice) {
    TestVoiceSpec spec;
    spec.uid = uid;
    spec.bench = bench;
    std::string err;
    // findLocalVoice runs only if the voice was made. If that lookup is what fails, err may still
    // be empty.
    if (!makeTestVoice(voicesRoot(), spec, err) || !findLocalVoice(uid, 0, voice)) {
        std::fprintf(stderr, "cannot make the voice %s: %s\n", uid.c_str(), err.c_str());
        return false;
    }
    return true;
}

std::string makeBenchProject(const std::string& name, const LocalVoice& voice,
                             const std::vector<std::string>& texts) {
    ProjectVoice row;
    row.uid = voice.uid;
    row.spk = voice.spk;
    row.name = voice.name;
    const std::filesystem::path folder = std::filesystem::path(projectsDir()) / name;
    TTSProject project;
    std::vector<ProjectSeg> segs(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        segs[i].text = texts[i];
    }
    // On failure both the project's and the database's last errors are printed and the empty
    // string is returned.
    if (!project.create(folder, name, row, 1.0f) || !project.db.insertSegsAfter(0, segs, 0, 0)) {
        std::fprintf(stderr, "cannot make the project: %s %s\n", project.lastError().c_str(),
                     project.db.lastError().c_str());
        return std::string();
    }
    return folder.string();
}

void openBenchModel(ProjectModel& model, const std::string& folder, int timeoutMs) {
    model.setWorkerProgram(QStringLiteral(PARLONA_EXECUTABLE));
    model.open(QString::fromStdString(folder));
    // Returns after the timeout even if the model never opened; callers see this only through the
    // model itself.
    waitUntil([&]() { return model.isOpened(); }, timeoutMs);
}

bool giveCurrentAudio(const std::string& folder, double secondsPerSegment) {
    // Audio of the second in which a segment changed counts as stale.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    TTSProject project;
    if (!project.open(folder)) {
        return false;
    }
    std::vector<ProjectSeg> segs;
    project.db.segs([&segs](const ProjectSeg& seg) { segs.push_back(seg); });
    for (ProjectSeg& seg : segs) {
        // A different pitch for each of 20 consecutive ids: id 7 gives 340 Hz, id 25 gives 300 Hz,
        // across a range of 200 to 580 Hz.
        const double frequency = 200 + 20 * (seg.id % 20);
        // Stops at the first failure, and segments already written keep their audio.
        if (!writeTestWav(project.segWav(seg.id).string(), testTone(secondsPerSegment, 22050, frequency, 0.3),
                          22050, 1) ||
            !project.db.updateConverted(seg, secondsPerSegment, 1)) {
            return false;
        }
    }
    return true;
}

std::string useDiskAudio(const std::string& folder) {
    const std::string soundFile = folder + "/sound.raw";
    // These are environment variables, so they only take effect if set before the audio subsystem
    // starts.
    qputenv("SDL_AUDIODRIVER", "disk");
    qputenv("SDL_DISKAUDIOFILE", QByteArray::fromStdString(soundFile));
    return soundFile;
}

std::string makeEditBenchProject(const std::string& name, int segments) {
    LocalVoice voice;
    if (!makeBenchVoice("voice", false, voice)) {
        return std::string();
    }
    std::vector<std::string> texts;
    for (int i = 0; i < segments; ++i) {
        texts.push_back("Segment " + std::to_string(i + 1) + " holds a sentence or two of ordinary text.");
    }
    return makeBenchProject(name, voice, texts);
}

void EditFigures::add(const StallMeter& meter) {
    // Each round adds one longest stall. The busy time keeps the maximum, while stall counts and
    // seconds add up across rounds for the per-second rate.
    roundStallMs.push_back(meter.worstMs());
    worstBusyMs = std::max(worstBusyMs, meter.worstBusyMs());
    overFrame += meter.overFrame();
    seconds += meter.seconds();
}

void printEditFigures(double openMs, double openStallMs, double openBusyMs,
                      const std::vector<const EditFigures*>& edits) {
    std::printf("open: %.0f ms to the rows, longest GUI stall %.1f ms (busy %.1f ms)\n", openMs, openStallMs,
                openBusyMs);
    // A round's longest stall, as the median round; how many rounds had one longer than a frame, and how
    // many such stalls came a second, to set beside the machine's own.
    std::printf("%-22s %18s %9s %18s %10s %14s %8s %10s\n", "edit", "stored after: med", "max",
                "longest GUI stall", "(busy)", "round median", ">16 ms", ">16 ms/s");
    for (const EditFigures* e : edits) {
        // Counts rounds whose longest stall passed a frame, unlike e->overFrame, which counts
        // every such stall.
        const int overFrame = static_cast<int>(std::count_if(e->roundStallMs.begin(), e->roundStallMs.end(),
                                                             [](double ms) { return ms > kFrameNs / 1e6; }));
        std::printf("%-22s %15.0f ms %6.0f ms %15.1f ms %7.1f ms %11.1f ms %5d/%zu %10.2f\n", e->name,
                    median(e->storedAfterMs), largest(e->storedAfterMs), largest(e->roundStallMs),
                    e->worstBusyMs, median(e->roundStallMs), overFrame, e->roundStallMs.size(),
                    e->seconds > 0 ? e->overFrame / e->seconds : 0.0);
    }
}

double msSince(const QElapsedTimer& timer) {
    return timer.nsecsElapsed() / 1e6;
}

double largest(const std::vector<double>& values) {
    // An empty list gives 0.
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    // With an even count this takes the upper middle value: [1,2,3,4] gives 3. The vector is a
    // copy, so the caller's order is kept.
    return values[values.size() / 2];
}

StoreWatch::StoreWatch(ProjectModel& model) : model_(model) {
    clock_.start();
    // Each signal is recorded as it arrives, so a load that starts and ends between two polls is
    // still seen.
    QObject::connect(&model, &ProjectModel::isLoadingChanged, [this]() {
        if (!model_.isLoading()) {
            lastDoneMs_ = msSince(clock_);
        }
    });
}

double StoreWatch::storedAfter(double sinceMs) {
    // Waits up to 10 s. If no store ends in that time, the result is lastDoneMs_ minus sinceMs,
    // which may be negative.
    waitUntil([&]() { return lastDoneMs_ > sinceMs; }, 10000);
    return lastDoneMs_ - sinceMs;
}

// thread_ is the last member, so path_ and both flags are initialised before watch() starts
// running on it.
SoundWatch::SoundWatch(std::string path) : path_(std::move(path)), thread_([this]() { watch(); }) {}

SoundWatch::~SoundWatch() {
    // The flag is read only between passes over the file, so join can wait for one pass to end.
    stop_ = true;
    thread_.join();
}

void SoundWatch::watch() {
    // The offset skips bytes already found to be zero, so each reopen reads only what was
    // appended.
    std::streamoff offset = 0;
    char buffer[65536];
    while (!stop_ && !heard_) {
        std::ifstream in(path_, std::ios::binary);
        // If the file is missing, the stream fails, nothing is read, and the loop tries again
        // after 500 µs.
        in.seekg(offset);
        // read() reports failure on a short final block, but gcount() still lets those bytes be
        // checked.
        while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
            const std::streamsize n = in.gcount();
            for (std::streamsize i = 0; i < n; ++i) {
                if (buffer[i] != 0) {
                    // when_ is written before the atomic heard_ is set, so a reader that sees
                    // heard() true also sees this time.
                    when_ = std::chrono::steady_clock::now();
                    heard_ = true;
                    return;
                }
            }
            offset += n;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

double msBetween(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
    // Two points 1,500,000 ns apart give 1.5.
    return std::chrono::duration<double, std::milli>(to - from).count();
}
