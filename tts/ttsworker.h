#pragma once
// Conversion workers: the one-shot worker process (one request on standard input), and the interface
// side: the queue that runs conversions on worker processes and bounds how many run at once. The
// long-lived worker process is in workerserver.h.

#include "tts/ttsconverter.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct LocalVoice;

// The conversion worker: serves one request on standard input; returns the exit status (0 or 1).
int tts_convert_process_server();

// Physical memory of the machine in bytes; 0 when it cannot be read.
int64_t tts_physical_memory();
// One worker per 2 GiB of memory and at most 80 % of the logical processors, at least one.
int tts_threads_for(int64_t memoryBytes, int logicalThreads);
int tts_threads();
// A sentence converted while nothing else converts (a preview) runs about twice as fast on two
// intra-op threads as on one when the machine is otherwise idle, and somewhat slower when another
// process keeps a core busy. When every worker is busy one thread each uses the machine best, so
// the first worker gets the processors the others leave free: logical - max + 1, within 1 and 4.
int tts_alone_threads(int logicalThreads, int max);
// The default voice memory of one long-lived worker: 1/16 of the machine's memory, within 256 MiB
// and 1 GiB.
int64_t tts_worker_voice_memory(int64_t physicalBytes);

// Runs queued conversion tasks, at most max() at a time, on the thread that queues them (it needs a
// running event loop). Callbacks arrive on that thread, one at a time and never nested: a task that
// fails at once reports after the callbacks before it.
class TTSTaskMgr {
public:
    explicit TTSTaskMgr(int max = tts_threads());
    // Drops queued tasks and waits for the running workers; their callbacks are not called any more.
    // Safe from inside a callback.
    ~TTSTaskMgr();
    TTSTaskMgr(const TTSTaskMgr&) = delete;
    TTSTaskMgr& operator=(const TTSTaskMgr&) = delete;

    int max() const;

    // The worker executable; empty means the default below.
    void setWorkerProgram(const QString& program);
    QString workerProgram() const;
    // The worker executable of managers not given one; empty (the default) means this program itself.
    // For hosts that are not the application, such as a test runner. Set it before any manager starts.
    static void setDefaultWorkerProgram(const QString& program);

    // Long-lived workers (`--convert --serve`, the default) serve request after request and keep
    // recently used voices loaded; a task goes preferably to an idle worker that holds its voice.
    // Off: one worker process per task (`--convert`), as the one-shot protocol has it.
    void setLongLived(bool on);
    // One-shot workers: while tasks wait, keep one worker started ahead; it loads the program and
    // the inference runtime while the running ones convert, and takes the next request at once. On
    // by default.
    void setPrestart(bool on);
    // A long-lived worker idle this long exits, so an idle application holds no voice in memory.
    // Default 60 s, or PARLONA_WORKER_IDLE_MS.
    void setIdleTimeout(int ms);
    // What the voices one long-lived worker keeps loaded may take together, by estimate; the least
    // recently used go first. Default: tts_worker_voice_memory(tts_physical_memory()).
    void setVoiceMemory(int64_t bytes);
    // Intra-op threads of the long-lived workers' model sessions: `alone` for the first worker
    // alive, which takes the sentences queued while nothing else converts (previews), `others` for
    // the rest. Default: tts_alone_threads(logical processors, max()) and 1.
    void setThreads(int alone, int others);

    // A conversion that has not ended after baseMs plus msPer100Chars for every 100 characters of its
    // text is stopped and fails. Default: 60 s plus 10 s per 100 characters.
    void setTimeLimit(int baseMs, int msPer100Chars);

    // Worker processes started so far, and voice models they had to read for the tasks.
    int workersStarted() const;
    int voiceLoads() const;

    // Starts the next queued task when a slot is free.
    void run1();
    // Drops every queued task; running ones still report.
    void clearPending();
    // True when no task is running.
    bool isIdle();

private:
    friend void tts_convert_process_client(TTSTaskMgr&, const LocalVoice&, float,
                                           const std::vector<std::string>&, const std::string&,
                                           TTSDoneCallback);
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

// Queues one conversion on `mgr` and returns at once; `done` is called exactly once, on the thread
// that runs the task.
void tts_convert_process_client(TTSTaskMgr& mgr, const LocalVoice& voice, float speed,
                                const std::vector<std::string>& sentences, const std::string& wav,
                                TTSDoneCallback done);
