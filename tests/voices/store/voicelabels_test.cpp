// Language names with their region, as every voice list and field shows them.

#include "voices/voicelabels.h"

#include <gtest/gtest.h>

// Known codes get the language's English name plus the region of the code, even overriding a
// native given name such as Deutsch; both _ and - separators work, and codes without a known name
// fall back to the given name.
TEST(VoiceLabelsTest, LanguageNamesCarryTheRegionOfTheCode) {
    const std::pair<std::pair<const char*, const char*>, const char*> cases[] = {
        {{"en_US", "English"}, "English (United States)"},
        {{"en_GB", "English"}, "English (United Kingdom)"},
        {{"en-us", "English"}, "English (United States)"}, // espeak-ng's spelling
        {{"de", "Deutsch"}, "German"},
        {{"nl_BE", "Dutch"}, "Dutch (Belgium)"},
        {{"sw_CD", "Swahili"}, "Swahili (Congo Kinshasa)"},
        {{"en-gb-x-rp", "English (Received Pronunciation)"}, "English (Received Pronunciation)"},
        {{"cmn", "Chinese (Mandarin)"}, "Chinese (Mandarin)"}, // not a code Qt names
        {{"zz_ZZ", "Other"}, "Other"},
        {{"", "Unknown"}, "Unknown"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(languageDisplayName(c.first.first, c.first.second), c.second) << c.first.first;
    }
}

// A speaker name counts as its own only when it is non-empty and differs from the voice name
// regardless of case: "Amy" matches "amy" and is not its own name.
TEST(VoiceLabelsTest, OnlySpeakersOfMultiSpeakerModelsHaveANameOfTheirOwn) {
    ServerVoice voice;
    voice.name = "amy";
    const std::pair<const char*, bool> cases[] = {
        {"", false}, {"amy", false}, {"Amy", false}, {"p3922", true}};
    for (const auto& c : cases) {
        voice.user_name = c.first;
        EXPECT_EQ(hasOwnSpeakerName(voice), c.second) << c.first;
    }
}
