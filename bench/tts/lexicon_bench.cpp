// Time to find the segments a lexicon change affects, on the project thread's path:
//
//   lexicon_bench [--segments N] [--entries N] [--runs N]
//
// A project of N segments of about twenty words each (a vocabulary of 5,000 words, so entries do
// match) gets a lexicon of `entries` words and two-word phrases. Measured: applying the whole lexicon
// to a project that had none, and then changing one of its entries.

#include "tts/lexicon.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

std::string word(size_t n) {
    static const char* const syllables[] = {"ka", "lo", "mi", "ne", "so", "ta", "ru", "vi", "de", "pa"};
    std::string w;
    for (size_t k = n + 10; k > 0; k /= 10) {
        w += syllables[k % 10];
    }
    return w;
}

template <typename Fn> double millis(Fn fn) {
    const auto start = Clock::now();
    fn();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char* argv[]) {
    size_t segments = 10000;
    size_t entries = 1000;
    int runs = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        const size_t value = std::strtoul(argv[i + 1], nullptr, 10);
        if (std::strcmp(argv[i], "--segments") == 0) {
            segments = value;
        } else if (std::strcmp(argv[i], "--entries") == 0) {
            entries = value;
        } else if (std::strcmp(argv[i], "--runs") == 0) {
            runs = static_cast<int>(value);
        }
    }
    std::mt19937 random(7);
    std::uniform_int_distribution<size_t> vocabulary(0, 4999);
    std::vector<ProjectSeg> segs(segments);
    size_t characters = 0;
    for (size_t i = 0; i < segments; ++i) {
        segs[i].id = static_cast<int>(i + 1);
        for (int w = 0; w < 20; ++w) {
            std::string next = word(vocabulary(random));
            if (w == 0) {
                next[0] = static_cast<char>(next[0] - 'a' + 'A');
            }
            segs[i].text += next + (w == 9 ? ", " : w == 19 ? "." : " ");
        }
        characters += segs[i].text.size();
    }
    std::vector<LexiconEntry> lexicon(entries);
    for (size_t i = 0; i < entries; ++i) {
        lexicon[i].word =
            i % 4 == 0 ? word(vocabulary(random)) + " " + word(vocabulary(random)) : word(vocabulary(random));
        lexicon[i].replacement = i % 2 == 0 ? "[[ kˈɑːlə ]]" : "spoken " + std::to_string(i);
    }
    const auto langOf = [](int) { return std::string("en_US"); };

    std::vector<double> whole;
    std::vector<double> one;
    size_t affected = 0;
    size_t affectedByOne = 0;
    for (int r = 0; r < runs; ++r) {
        whole.push_back(millis([&] { affected = lexiconChangedSegs(segs, langOf, {}, lexicon).size(); }));
        std::vector<LexiconEntry> changed = lexicon;
        changed[entries / 2].replacement = "changed";
        one.push_back(
            millis([&] { affectedByOne = lexiconChangedSegs(segs, langOf, lexicon, changed).size(); }));
    }
    std::printf("%zu segments (%.1f MB of text), %zu entries, median of %d runs\n", segments,
                static_cast<double>(characters) / 1e6, entries, runs);
    std::printf("applying the whole lexicon: %.1f ms, %zu segments affected\n", median(whole), affected);
    std::printf("changing one entry:         %.1f ms, %zu segments affected\n", median(one), affectedByOne);
    return 0;
}
