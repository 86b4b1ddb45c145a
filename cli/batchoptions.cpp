/*
 * Parses the batch commands' option values with strict checks over the whole string, and works out
 * how many conversion workers to run. Text is accepted only if the number fills the whole string,
 * parses without a range error and falls in the allowed range. The worker count comes from the
 * request, else the scheduler's variable, else tts_threads.
 */
#include "cli/batchoptions.h"

#include "tts/ttsworker.h"

#include <cerrno>
#include <cstdlib>

namespace {

// errno is cleared because strtod only sets it on error. `end != start` rejects empty or
// non-numeric text, and `*end == '\0'` rejects trailing text such as "1.5x".
bool parseDouble(const std::string& text, double& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    return errno == 0 && end != text.c_str() && *end == '\0';
}

bool parseInt(const std::string& text, long& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text.c_str(), &end, 10);
    return errno == 0 && end != text.c_str() && *end == '\0';
}

} // namespace

bool parseVoiceOption(const std::string& text, std::string& uid, int& spk) {
    // Splits at the last colon: "en_US-x:3" gives uid "en_US-x" and speaker 3, and text with no
    // colon is all uid. "v:" fails because its empty number does not parse, and ":2" fails because
    // its uid is empty.
    const size_t colon = text.rfind(':');
    uid = text.substr(0, colon);
    spk = 0;
    if (colon != std::string::npos) {
        long n = 0;
        if (!parseInt(text.substr(colon + 1), n) || n < 0 || n > 100000) {
            return false;
        }
        spk = static_cast<int>(n);
    }
    return !uid.empty();
}

bool parseSpeedOption(const std::string& text, float& speed) {
    double value = 0;
    if (!parseDouble(text, value) || value < 0.1 || value > 2.0) {
        return false;
    }
    speed = static_cast<float>(value);
    return true;
}

bool parseCountOption(const std::string& text, int& count) {
    long value = 0;
    if (!parseInt(text, value) || value < 1 || value > 1024) {
        return false;
    }
    count = static_cast<int>(value);
    return true;
}

// With requested 0 and SLURM_CPUS_PER_TASK=8, the count is 8. A value that does not parse or lies
// outside 1 to 1024 falls through to tts_threads().
int batchWorkers(int requested) {
    if (requested > 0) {
        return requested;
    }
    const char* slurm = std::getenv("SLURM_CPUS_PER_TASK");
    int cpus = 0;
    if (slurm && parseCountOption(slurm, cpus)) {
        return cpus;
    }
    return tts_threads();
}

std::unique_ptr<TTSTaskMgr> makeBatchWorkers(int requested) {
    auto mgr = std::make_unique<TTSTaskMgr>(batchWorkers(requested));
    mgr->setThreads(1, 1);
    return mgr;
}
