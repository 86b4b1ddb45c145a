// Time espeak-ng takes to turn a text into phonemes, over the recorded conformance texts (152 texts in
// 38 voices, tests/data/phonemes/espeak-ng.jsonl) and Piper's English reference sentences.
//
//   phonemes_bench [--runs N]
//
// Each voice is selected before its texts are timed, so the figures are per text, not per voice load.

#include "common/jsonobject.h"
#include "common/qt_osdirs.h"
#include "tts/engine/phonemizer.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// (voice, text) pairs of a JSON-lines file; `voiceMember` empty: every text is in `voice`.
std::vector<std::pair<std::string, std::string>> readTexts(const std::string& path, const char* voiceMember,
                                                           const std::string& voice) {
    std::vector<std::pair<std::string, std::string>> texts;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const JSONObject o = JSONObject::parse(line);
        if (o.isObject()) {
            texts.emplace_back(*voiceMember ? o.get(voiceMember).asString() : voice,
                               o.get("text").asString());
        }
    }
    return texts;
}

// Median milliseconds per text over `runs` passes.
bool timeTexts(const std::vector<std::pair<std::string, std::string>>& texts, int runs, double& ms) {
    std::vector<double> times;
    std::string err;
    for (int run = 0; run < runs; ++run) {
        for (const auto& [voice, text] : texts) {
            if (!espeakPrepare(eSpeakDataPath(), voice, err)) {
                std::fprintf(stderr, "%s\n", err.c_str());
                return false;
            }
            std::vector<std::u32string> sentences;
            const auto start = Clock::now();
            if (!espeakPhonemes(text, voice, sentences, err)) {
                std::fprintf(stderr, "%s\n", err.c_str());
                return false;
            }
            times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
    }
    ms = median(times);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int runs = 5;
    if (argc == 3 && std::strcmp(argv[1], "--runs") == 0) {
        runs = std::max(1, std::atoi(argv[2]));
    } else if (argc != 1) {
        std::fprintf(stderr, "usage: phonemes_bench [--runs N]\n");
        return 2;
    }
    const std::string data = std::string(PARLONA_SOURCE_DIR) + "/tests/data";
    const auto fixtures = readTexts(data + "/phonemes/espeak-ng.jsonl", "voice", {});
    const auto english = readTexts(data + "/piper/test_en-us.jsonl", "", "en-us");
    double fixtureMs = 0;
    double englishMs = 0;
    if (fixtures.empty() || english.empty() || !timeTexts(fixtures, runs, fixtureMs) ||
        !timeTexts(english, runs, englishMs)) {
        return 1;
    }
    std::printf("%zu texts in 38 voices, median of %d runs: %.2f ms per text\n", fixtures.size(), runs,
                fixtureMs);
    std::printf("%zu English reference sentences (up to 180 characters): %.2f ms per sentence\n",
                english.size(), englishMs);
    return 0;
}
