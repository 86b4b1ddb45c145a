/*
 * Turns Piper's quality names, speaker maps and configuration members into catalogue values. Each
 * value has a fallback, so a record gets text even when members are missing or empty. jsonTextOr
 * is the link in every fallback chain.
 */
#include "voices/piperconfig.h"

#include "common/jsonobject.h"

#include <algorithm>
#include <map>

int piperQuality(const std::string& name) {
    static const std::map<std::string, int> levels{{"x_low", 0}, {"low", 1}, {"medium", 2}, {"high", 3}};
    const auto it = levels.find(name);
    return it == levels.end() ? 2 : it->second;
}

namespace {

// Far beyond any real voice (the largest public one has 904); bounds what a hostile file can ask for.
constexpr int kMaxSpeakers = 10000;

} // namespace

std::vector<std::pair<int, std::string>> piperSpeakers(int count, const JSONObject& speakerIdMap,
                                                       const std::string& voiceName) {
    // Counts outside 1..10000 are clamped: a count of 0 or below still gives one speaker, and a
    // huge count cannot force a huge reservation.
    count = std::clamp(count, 1, kMaxSpeakers);
    std::map<int, std::string> names;
    for (const std::string& name : speakerIdMap.keys()) {
        // emplace keeps the first name seen for an id, so when two names share an id, the one
        // keys() lists first wins. Ids outside 0..count-1 are never looked up.
        names.emplace(speakerIdMap.get(name).asInt(), name);
    }
    std::vector<std::pair<int, std::string>> speakers;
    speakers.reserve(static_cast<size_t>(count));
    for (int spk = 0; spk < count; ++spk) {
        const auto it = names.find(spk);
        // Example: count 3 with the map {"alice": 1} gives 0 "Speaker 0", 1 "alice", 2 "Speaker
        // 2". Count 1 with no map gives one speaker named voiceName.
        speakers.emplace_back(
            spk, it != names.end() ? it->second : (count > 1 ? "Speaker " + std::to_string(spk) : voiceName));
    }
    return speakers;
}

std::string jsonTextOr(const JSONObject& value, const std::string& fallback) {
    const std::string text = value.asString();
    return text.empty() ? fallback : text;
}

ServerVoice piperConfigVoice(const JSONObject& config, const std::string& uid) {
    ServerVoice voice;
    voice.uid = uid;
    const JSONObject language = config.get("language");
    // eng falls back to lang and native falls back to eng, so a configuration with no language
    // block shows the same text in all three.
    voice.lang = jsonTextOr(language.get("code"), jsonTextOr(config.get("espeak").get("voice"), "unknown"));
    voice.eng = jsonTextOr(language.get("name_english"), voice.lang);
    voice.native = jsonTextOr(language.get("name_native"), voice.eng);
    voice.name = jsonTextOr(config.get("dataset"), uid);
    voice.quality = piperQuality(config.get("audio").get("quality").asString());
    return voice;
}
