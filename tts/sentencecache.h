#pragma once
// Converted sentences kept for reuse, one WAV file each, under a key of what decides their sound:
// voice, speaker, speed, the text as spoken (after the lexicon, with its markup) and the engine's
// revision. Lives in a folder of the project, so it goes with the project; pruned to a size cap,
// least recently used first. One thread at a time.

#include <cstdint>
#include <filesystem>
#include <string>

struct LocalVoice;

class SentenceCache {
public:
    static constexpr uintmax_t kDefaultCapBytes = 256ull * 1024 * 1024;

    explicit SentenceCache(std::filesystem::path folder, uintmax_t capBytes = kDefaultCapBytes);

    // White space around the sentence does not change its sound and is not part of the key.
    static std::string key(const LocalVoice& voice, float speed, const std::string& preparedSentence);

    // The cached file of the key, marked as just used; empty when there is none.
    std::filesystem::path find(const std::string& key) const;
    // Moves a converted sentence file into the cache.
    bool store(const std::string& key, const std::filesystem::path& wav);
    // Removes the least recently used files until the cache is within its cap.
    void prune() const;

    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path fileOf(const std::string& key) const;
    std::filesystem::path folder_;
    uintmax_t capBytes_;
};
