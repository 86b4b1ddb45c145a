/*
 * Tests the sentence cache. key() derives a name from voice, speaker, speed and trimmed text, and
 * store() moves a finished WAV in under that key. find() returns its path, or an empty one on a
 * miss, and prune() deletes the least recently used files until the folder fits its byte cap.
 */
#include "tts/sentencecache.h"

#include "voices/localvoices.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

void writeBytes(const fs::path& path, size_t bytes) {
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
}

TEST(SentenceCacheTest, KeyFollowsWhatChangesTheSound) {
    LocalVoice voice;
    voice.uid = "v";
    voice.spk = 1;
    LocalVoice otherSpeaker = voice;
    otherSpeaker.spk = 2;
    const std::string key = SentenceCache::key(voice, 1.0f, "Hello there. ");
    // Leading and trailing white space does not change the key, but speed, speaker and the text
    // itself do.
    EXPECT_EQ(key, SentenceCache::key(voice, 1.0f, "  Hello there.\n"));
    EXPECT_NE(key, SentenceCache::key(voice, 1.1f, "Hello there."));
    EXPECT_NE(key, SentenceCache::key(otherSpeaker, 1.0f, "Hello there."));
    EXPECT_NE(key, SentenceCache::key(voice, 1.0f, "Hello [[ ðɛɹ ]]."));
}

TEST(SentenceCacheTest, PruningDropsTheLeastRecentlyUsedBeyondTheCap) {
    QTemporaryDir dir;
    const fs::path folder = fs::path(dir.path().toStdString()) / "sentence-cache";
    // Three 1000-byte files make 3000 bytes against a 2500-byte cap, so pruning must remove
    // exactly one.
    SentenceCache cache(folder, 2500);
    for (const char* key : {"a", "b", "c"}) {
        const fs::path wav = fs::path(dir.path().toStdString()) / (std::string(key) + ".wav");
        writeBytes(wav, 1000);
        ASSERT_TRUE(cache.store(key, wav));
        EXPECT_FALSE(fs::exists(wav)); // moved, not copied
        // File times of one filesystem tick apart keep the order of use.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_FALSE(cache.find("a").empty()); // used again: now the newest
    cache.prune();
    EXPECT_TRUE(cache.find("b").empty());
    EXPECT_FALSE(cache.find("a").empty());
    EXPECT_FALSE(cache.find("c").empty());
    EXPECT_TRUE(cache.find("missing").empty());
}

} // namespace
