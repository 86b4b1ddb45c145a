#pragma once
// The conversion workers of the editor model: its TTSTaskMgr, driven from a thread of its own. Starting
// a worker process (a fork, then a wait until it runs) and waiting for the running ones at the end
// never hold up the GUI thread. Results reach the GUI thread in the order the workers end, and are
// dropped once the model has detached.

#include "models/projectmodelbackend.h"
#include "tts/ttsworker.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

class ProjectModelWorkers : public QObject {
public:
    using Done = std::function<void(bool ok, const std::string& message, double seconds)>;
    using Stop = std::shared_ptr<std::atomic<bool>>;

    explicit ProjectModelWorkers(QThread* guiThread);
    ~ProjectModelWorkers() override;

    // Before the first conversion.
    void setWorkerProgram(const QString& program) { mgr_->setWorkerProgram(program); }
    int max() const { return mgr_->max(); }

    // GUI thread. Converts one sentence; done runs on the GUI thread. Nothing is started once *stop is
    // set, which a failure sets at once, before any further sentence of its conversion can start.
    void convert(const LocalVoice& voice, float speed, const std::string& sentence, const std::string& wav,
                 const Stop& stop, Done done);
    // GUI thread. Has a worker load the voice while nothing converts, so that the first sentence to
    // convert with it starts at once; an idle worker still ends after its idle time.
    void warm(const LocalVoice& voice, float speed);
    // GUI thread. Sentences handed over and not started yet are dropped; running ones still report.
    void clearPending();
    // GUI thread. Calls then on the GUI thread once no worker runs, after the reports of those that ran.
    void whenIdle(std::function<void()> then);
    // GUI thread, from the model's destructor: the running workers are waited for on the workers'
    // thread, which then deletes this object.
    static void dispose(ProjectModelWorkers* workers);

private:
    void checkIdle(const std::function<void()>& then);

    QueueThread thread_;
    ProjectModelPoster poster_;
    std::unique_ptr<TTSTaskMgr> mgr_ = std::make_unique<TTSTaskMgr>();
};
