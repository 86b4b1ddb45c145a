// Our phonemes and ids against Piper's own output for the same sentences and voice configuration,
// and against the espeak-ng program's phonemes for our own sentences in every Piper language.

#include "common/jsonobject.h"
#include "common/qt_osdirs.h"
#include "tts/engine/phonemizer.h"
#include "tts/engine/utf8.h"
#include "tts/engine/voiceconfig.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <map>

namespace {

// Fixture folder in the source tree; every data path below is relative to it.
const std::string kData = std::string(PARLONA_SOURCE_DIR) + "/tests/data";

// Reads one JSON value per line; blank or unparsable lines and values that are not objects are
// skipped, and a missing file gives no lines.
std::vector<JSONObject> readJsonLines(const std::string& path) {
    std::vector<JSONObject> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        JSONObject value = JSONObject::parse(line);
        if (value.isObject()) {
            lines.push_back(value);
        }
    }
    return lines;
}

// Turns a JSON array of strings into a vector, keeping the order.
std::vector<std::string> strings(const JSONObject& array) {
    std::vector<std::string> out;
    for (int i = 0; i < array.size(); ++i) {
        out.push_back(array.at(i).asString());
    }
    return out;
}

struct PiperCase {
    const char* language; // espeak voice and file suffix
    const char* name;
};

class PiperConformanceTest : public ::testing::TestWithParam<PiperCase> {};

// Uses the reference voice's config with only the espeak voice replaced by the language under
// test, so the ids depend on phonemization alone.
TEST_P(PiperConformanceTest, IdsMatchPiperReference) {
    const char* language = GetParam().language;
    VoiceConfig config;
    std::string err;
    ASSERT_TRUE(loadVoiceConfig(kData + "/piper/reference_voice.onnx.json", config, err)) << err;
    config.phonemes.espeakVoice = language;
    // Prepared for the language before any phonemizing below.
    ASSERT_TRUE(espeakPrepare(eSpeakDataPath(), language, err)) << err;

    const std::vector<JSONObject> references = readJsonLines(kData + "/piper/test_" + language + ".jsonl");
    // An empty list would pass silently, so a missing or empty fixture fails here.
    ASSERT_FALSE(references.empty()) << "fixture missing for " << language;
    for (const JSONObject& ref : references) {
        std::vector<int64_t> expected;
        const JSONObject ids = ref.get("phoneme_ids");
        for (int i = 0; i < ids.size(); ++i) {
            expected.push_back(ids.at(i).asInt64());
        }
        const std::string text = ref.get("text").asString();
        std::vector<std::vector<int64_t>> got;
        ASSERT_TRUE(phonemizeToIds(text, config.phonemes, got, err)) << err;
        // The text must yield exactly one sentence with identical ids; a split into several
        // sentences counts as a mismatch.
        if (got.size() == 1 && got[0] == expected) {
            continue;
        }
        std::vector<std::u32string> ours;
        // Used only for the failure message; its result is not checked, and an empty result prints
        // an empty line.
        espeakPhonemes(text, language, ours, err);
        std::string expectedPhonemes;
        // Piper's phonemes are stored as a list of strings and joined for display.
        for (const std::string& p : strings(ref.get("phonemes"))) {
            expectedPhonemes += p;
        }
        ADD_FAILURE() << text << "\n  piper: " << expectedPhonemes
                      << "\n  ours:  " << (ours.empty() ? std::string() : u32ToUtf8(ours[0]));
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, PiperConformanceTest,
                         ::testing::Values(PiperCase{"en-us", "English"}, PiperCase{"de", "German"}),
                         [](const ::testing::TestParamInfo<PiperCase>& info) { return info.param.name; });

// The recorded texts of tools/phonemes/sentences.tsv by espeak voice, in file order.
const std::map<std::string, std::vector<JSONObject>>& espeakFixtures() {
    // Built once, on first use; fixtureVoices() calls it while the suites are set up, so the file
    // is read before any test runs.
    static const std::map<std::string, std::vector<JSONObject>> fixtures = [] {
        std::map<std::string, std::vector<JSONObject>> byVoice;
        for (const JSONObject& line : readJsonLines(kData + "/phonemes/espeak-ng.jsonl")) {
            // Lines are grouped by their voice field, each group keeping file order.
            byVoice[line.get("voice").asString()].push_back(line);
        }
        return byVoice;
    }();
    return fixtures;
}

std::vector<std::string> fixtureVoices() {
    std::vector<std::string> voices;
    // std::map iterates in sorted key order, so the voices are instantiated alphabetically.
    for (const auto& entry : espeakFixtures()) {
        voices.push_back(entry.first);
    }
    return voices;
}

class EspeakConformanceTest : public ::testing::TestWithParam<std::string> {};

TEST_P(EspeakConformanceTest, PhonemesMatchTheEspeakProgram) {
    const std::string& voice = GetParam();
    std::string err;
    ASSERT_TRUE(espeakPrepare(eSpeakDataPath(), voice, err)) << err;
    // at() finds every voice here, since each parameter comes from this map's keys.
    const std::vector<JSONObject>& texts = espeakFixtures().at(voice);
    int matched = 0;
    for (const JSONObject& fixture : texts) {
        const std::string text = fixture.get("text").asString();
        std::vector<std::u32string> sentences;
        ASSERT_TRUE(espeakPhonemes(text, voice, sentences, err)) << err;
        std::vector<std::string> got;
        for (const std::u32string& s : sentences) {
            got.push_back(u32ToUtf8(s));
        }
        const std::vector<std::string> expected = strings(fixture.get("sentences"));
        if (got == expected) {
            ++matched;
            continue;
        }
        std::string detail;
        // Pairs the sentences by index; the shorter side is padded with (none), so extra or
        // missing sentences show up.
        for (size_t i = 0; i < std::max(got.size(), expected.size()); ++i) {
            detail += "\n  espeak-ng: " + (i < expected.size() ? expected[i] : std::string("(none)")) +
                      "\n  ours:      " + (i < got.size() ? got[i] : std::string("(none)"));
        }
        ADD_FAILURE() << "[" << voice << "] " << text << detail;
    }
    // Prints the match count per voice; each mismatch has already been recorded as a failure
    // above.
    std::cout << "espeak-ng " << voice << ": " << matched << "/" << texts.size() << " texts identical\n";
}

INSTANTIATE_TEST_SUITE_P(Voices, EspeakConformanceTest, ::testing::ValuesIn(fixtureVoices()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             for (char& c : name) {
                                 // gtest parameter names allow only letters, digits and
                                 // underscores, so "en-us" becomes "en_us".
                                 c = c == '-' ? '_' : c;
                             }
                             return name;
                         });

} // namespace
