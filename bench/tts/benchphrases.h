#pragma once
// The ordinary sentences the conversion benchmarks speak: bench_projectmodel_convert and tts_throughput
// compare their paths over the same text.

#include <cstddef>
#include <iterator>

inline constexpr const char* kBenchPhrases[] = {
    "The morning train left the station a few minutes late.",
    "She opened the window and listened to the rain on the roof.",
    "Every chapter of the report ends with a short summary.",
    "Please remember to switch off the lights before you leave.",
    "The museum is open every day except on public holidays.",
};
inline constexpr std::size_t kBenchPhraseCount = std::size(kBenchPhrases);
