/*
 * Keeps one engine per recently used voice model in a list whose front is the most recently used.
 * A hit moves its entry to the front. A miss evicts from the back until the estimate fits, then
 * puts a new engine at the front. After a conversion, dropUnloaded removes entries whose engine
 * reports no loaded model.
 */
#include "tts/voicecache.h"

#include "tts/engine/piperhelper.h"
#include "voices/localvoices.h"

#include <filesystem>

TTSVoiceCache::TTSVoiceCache(int64_t boundBytes) : bound_(boundBytes) {}

TTSVoiceCache::~TTSVoiceCache() = default;

int64_t TTSVoiceCache::estimateBytes(int64_t modelFileBytes) {
    // Example: a 60 MiB model is estimated at 60 + 30 + 8 = 98 MiB.
    return modelFileBytes + modelFileBytes / 2 + (int64_t(8) << 20);
}

PiperHelper& TTSVoiceCache::engineFor(const LocalVoice& voice) {
    const std::string model = voice.modelPath.u8string();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->model == model) {
            // splice relinks the node without copying the entry, so the engine and its model stay
            // as they are.
            entries_.splice(entries_.begin(), entries_, it);
            return *entries_.front().engine;
        }
    }
    std::error_code ec;
    const auto size = std::filesystem::file_size(voice.modelPath, ec);
    // An unreadable size counts as 0, so the estimate is the 8 MiB alone.
    const int64_t bytes = estimateBytes(ec ? 0 : static_cast<int64_t>(size));
    int64_t held = 0;
    for (const Entry& entry : entries_) {
        held += entry.bytes;
    }
    // The loop also stops on an empty list, so a voice larger than the whole bound is still added.
    while (!entries_.empty() && held + bytes > bound_) {
        held -= entries_.back().bytes;
        entries_.pop_back();
    }
    entries_.push_front(Entry{voice.uid, model, bytes, std::make_unique<PiperHelper>()});
    return *entries_.front().engine;
}

void TTSVoiceCache::dropUnloaded() {
    entries_.remove_if([](const Entry& entry) { return !entry.engine->isLoaded(); });
}

std::vector<std::string> TTSVoiceCache::voices() const {
    std::vector<std::string> uids;
    for (const Entry& entry : entries_) {
        uids.push_back(entry.uid);
    }
    return uids;
}
