#pragma once
// The voices a long-lived worker keeps loaded, most recently used first, within a memory bound.

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

class PiperHelper;
struct LocalVoice;

class TTSVoiceCache {
public:
    // What the loaded voices may take together, by estimate (see estimateBytes). The voice in use
    // stays even when it alone is larger.
    explicit TTSVoiceCache(int64_t boundBytes);
    ~TTSVoiceCache();
    TTSVoiceCache(const TTSVoiceCache&) = delete;
    TTSVoiceCache& operator=(const TTSVoiceCache&) = delete;

    // The engine for the voice's model, now the most recently used. A voice not held yet first
    // makes room: the voices used longest ago are dropped until it fits.
    PiperHelper& engineFor(const LocalVoice& voice);
    // Drops the engines that hold no model, such as one whose load failed.
    void dropUnloaded();
    // uids of the held voices, most recently used first.
    std::vector<std::string> voices() const;

    // Memory a loaded model is taken to need: the weights once more for the runtime's working
    // copies, and the runtime's own arenas.
    static int64_t estimateBytes(int64_t modelFileBytes);

private:
    struct Entry {
        std::string uid;
        std::string model;
        int64_t bytes = 0;
        std::unique_ptr<PiperHelper> engine;
    };

    int64_t bound_;
    std::list<Entry> entries_;
};
