/*
 * Runs every TTSTaskMgr call on thread_ and carries results back to the GUI thread through
 * poster_. convert and warm each give tts_convert_process_client a one-sentence list, and whenIdle
 * keeps asking the manager on the workers' thread until it is idle. dispose detaches the poster
 * before waiting, so reports from workers still running are dropped, and mgr_ is reset on the
 * workers' thread, where checkIdle sees the null pointer and stops polling.
 */
#include "models/projectmodelworkers.h"

#include "common/qt_osdirs.h"

#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <filesystem>

namespace {

// Milliseconds between checkIdle's idle checks while workers still run.
constexpr int kIdlePollMs = 300;
// Any short text loads the voice; its audio is thrown away.
constexpr const char* kWarmText = "Ready.";

} // namespace

ProjectModelWorkers::ProjectModelWorkers(QThread* guiThread) : poster_(guiThread) {}

ProjectModelWorkers::~ProjectModelWorkers() = default;

void ProjectModelWorkers::convert(const LocalVoice& voice, float speed, const std::string& sentence,
                                  const std::string& wav, const Stop& stop, Done done) {
    thread_.run([this, voice, speed, sentence, wav, stop, done = std::move(done)]() {
        // Checked when the queued job starts, so sentences queued behind a failed one of the same
        // conversion are skipped.
        if (*stop) {
            return;
        }
        tts_convert_process_client(*mgr_, voice, speed, {sentence}, wav,
                                   [this, stop, done](bool ok, const std::string& message, double seconds) {
                                       // The flag is set before the report is posted, so further
                                       // jobs of this conversion see it set without waiting for
                                       // the GUI thread.
                                       if (!ok) {
                                           *stop = true;
                                       }
                                       poster_.post(
                                           [done, ok, message, seconds]() { done(ok, message, seconds); });
                                   });
    });
}

void ProjectModelWorkers::warm(const LocalVoice& voice, float speed) {
    // The counter is static and atomic across all instances, and the pid keeps processes apart, so
    // each warm call gets its own file, for example parlona-warm-1234-1.wav and then
    // parlona-warm-1234-2.wav.
    static std::atomic<int> warmed{0};
    const std::string wav = sysTempDir() + "/parlona-warm-" +
                            std::to_string(QCoreApplication::applicationPid()) + "-" +
                            std::to_string(++warmed) + ".wav";
    thread_.run([this, voice, speed, wav]() {
        if (!mgr_->isIdle()) {
            return; // converting already: that loads the voice
        }
        tts_convert_process_client(*mgr_, voice, speed, {kWarmText}, wav,
                                   [wav](bool, const std::string&, double) {
                                       std::error_code ec;
                                       std::filesystem::remove(wav, ec);
                                   });
    });
}

void ProjectModelWorkers::clearPending() {
    thread_.run([this]() { mgr_->clearPending(); });
}

void ProjectModelWorkers::whenIdle(std::function<void()> then) {
    thread_.run([this, then = std::move(then)]() { checkIdle(then); });
}

void ProjectModelWorkers::checkIdle(const std::function<void()>& then) {
    // After dispose has reset mgr_, a retry still scheduled by the timer ends here.
    if (!mgr_) {
        return; // disposed
    }
    // Asked on the workers' thread only: a check from another thread would hold the permits that a
    // task starting here needs at that moment.
    if (mgr_->isIdle()) {
        poster_.post(then);
        return;
    }
    // Checks again after kIdlePollMs with the same callback.
    QTimer::singleShot(kIdlePollMs, [this, then]() { checkIdle(then); });
}

void ProjectModelWorkers::dispose(ProjectModelWorkers* workers) {
    // Detached first, so no report from a worker that is still finishing reaches the model being
    // destroyed.
    workers->poster_.detach();
    // Waits for the running workers, dropping their reports.
    deleteAfterThread(workers, workers->thread_, [workers]() { workers->mgr_.reset(); });
}
