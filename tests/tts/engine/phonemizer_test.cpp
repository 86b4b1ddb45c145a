#include "common/jsonobject.h"
#include "common/qt_osdirs.h"
#include "tts/engine/espeaklimits.h"
#include "tts/engine/phonemizer.h"
#include "tts/engine/utf8.h"
#include "tts/engine/voiceconfig.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

std::vector<std::string> espeakSentences(const std::string& voice, const std::string& text) {
    std::string err;
    std::vector<std::u32string> sentences;
    EXPECT_TRUE(espeakPrepare(eSpeakDataPath(), voice, err)) << err;
    EXPECT_TRUE(espeakPhonemes(text, voice, sentences, err)) << err;
    std::vector<std::string> out;
    for (const std::u32string& s : sentences) {
        out.push_back(u32ToUtf8(s));
    }
    return out;
}

TEST(PhonemizerTest, ClausePunctuationIsKeptAndSentencesSplit) {
    const std::vector<std::string> s =
        espeakSentences("en-us", "Hello, world; \"quoted.\" Is it? Yes!  It is: fine");
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[0], "həlˈoʊ, wˈɜːld; kwˈoʊɾᵻd.");
    EXPECT_EQ(s[1], "ɪz ˈɪt?"); // spoken, a clause without stress gets one on its last word
    EXPECT_EQ(s[2], "jˈɛs!");
    EXPECT_EQ(s[3], "ɪɾ ˈɪz: fˈaɪn");
}

TEST(PhonemizerTest, TonesAreThoseEspeakSpeaks) {
    // The level tone 1 and the falling tone 7 at the end of a clause come from intonation.
    EXPECT_EQ(espeakSentences("vi", "Xin chào, Việt Nam."),
              (std::vector<std::string>{"sˈi1n tʃˈaː2w, vˈiɛ6t̪ nˈaː7m."}));
}

TEST(PhonemizerTest, VoicesAreFoundByFileNameOrLanguage) {
    struct Case {
        const char* voice;
        const char* sameAs; // a voice file name
        const char* text;
    };
    const Case cases[] = {
        {"en-gb", "en-gb-x-rp", "one"}, // no file of that name; the British English voice
        {"zh", "cmn", "\xE4\xB8\xAD"},  // Mandarin, not Cantonese
        {"no", "nb", "en to tre"},      {"pt-pt", "pt", "um dois"}, {"es-mx", "es-419", "uno dos"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(espeakSentences(c.voice, c.text), espeakSentences(c.sameAs, c.text)) << c.voice;
    }
    EXPECT_NE(espeakSentences("en-gb", "one"), espeakSentences("en-us", "one"));
}

TEST(PhonemizerTest, LanguageSwitchMarksAreRemoved) {
    const std::vector<std::string> s = espeakSentences("de", "Das ist cool.");
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].find('('), std::string::npos) << s[0];
    EXPECT_EQ(s[0], "das ɪst kˈuːl.");
}

TEST(PhonemizerTest, UnknownEspeakVoiceIsAnError) {
    std::string err;
    EXPECT_FALSE(espeakPrepare(eSpeakDataPath(), "xx-no-such-voice", err));
    EXPECT_NE(err.find("xx-no-such-voice"), std::string::npos) << err;
}

TEST(PhonemizerTest, TextPhonemesAreLowerCaseNfdCodePoints) {
    struct Case {
        std::string text;
        std::u32string phonemes;
    };
    const std::vector<Case> cases{
        {"abc", U"abc"},
        {"Hello World", U"hello world"},           // a sentence keeps its first letter
        {"\xC3\x89T\xC3\x89", U"e\u0301te\u0301"}, // ÉTÉ: lower case, then decomposed
        {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", U"\u03BF\u03B4\u03BF\u03C2"}, // ΟΔΟΣ: the last sigma is final
        {"\xC4\xB0", U"i\u0307"},               // İ: the full mapping keeps the dot
        {"\xC3\xA9", U"e\u0301"},               // é precomposed
        {"e\xCC\x81", U"e\u0301"},              // é already decomposed
        {"\xEF\xAC\x81", U"\uFB01"},            // the ligature fi stays: NFD is not compatibility
        {"\xE1\xBA\xA5 x", U"a\u0302\u0301 x"}, // ấ: two marks in canonical order
    };
    for (const Case& k : cases) {
        EXPECT_EQ(textPhonemes(k.text), k.phonemes) << k.text;
    }
}

VoiceConfig smallConfig(const char* json) {
    VoiceConfig c;
    std::string err;
    EXPECT_TRUE(parseVoiceConfig(JSONObject::parse(json), c, err)) << err;
    return c;
}

TEST(PhonemizerTest, IdsInterleavePadAndApplyPhonemeMap) {
    const VoiceConfig c = smallConfig(R"({"phoneme_type": "text",
        "phoneme_map": {"x": ["a", "b"], "long key": ["a"]},
        "phoneme_id_map": {"_": [0], "^": [1], "$": [2], "a": [5], "b": [6, 7], " ": [3], "ab": [9]}})");
    struct Case {
        std::u32string phonemes;
        std::vector<int64_t> ids;
    };
    const std::vector<Case> cases{
        {U"", {1, 0, 2}},
        {U"a", {1, 0, 5, 0, 2}},
        {U"b a", {1, 0, 6, 7, 0, 3, 0, 5, 0, 2}},
        {U"azq", {1, 0, 5, 0, 2}},        // phonemes missing from the map are skipped
        {U"x", {1, 0, 5, 0, 6, 7, 0, 2}}, // mapped to two phonemes
    };
    for (const Case& k : cases) {
        EXPECT_EQ(phonemesToIds(k.phonemes, c.phonemes), k.ids) << u32ToUtf8(k.phonemes);
    }
}

TEST(PhonemizerTest, ConfigDefaultsAndValues) {
    const VoiceConfig d = smallConfig(R"({"phoneme_id_map": {"_": [0], "^": [1], "$": [2]}})");
    EXPECT_EQ(d.sampleRate, 22050);
    EXPECT_FLOAT_EQ(d.noiseScale, 0.667f);
    EXPECT_FLOAT_EQ(d.lengthScale, 1.0f);
    EXPECT_FLOAT_EQ(d.noiseW, 0.8f);
    EXPECT_EQ(d.numSpeakers, 1);
    EXPECT_EQ(d.phonemes.espeakVoice, "en-us");
    EXPECT_FALSE(d.phonemes.textPhonemes);

    const VoiceConfig v = smallConfig(R"({"audio": {"sample_rate": 16000}, "espeak": {"voice": "de"},
        "inference": {"noise_scale": 0.5, "length_scale": 1.2, "noise_w": 0.6}, "num_speakers": 4,
        "phoneme_id_map": {"_": [0], "^": [1], "$": [2]}})");
    EXPECT_EQ(v.sampleRate, 16000);
    EXPECT_FLOAT_EQ(v.noiseScale, 0.5f);
    EXPECT_FLOAT_EQ(v.lengthScale, 1.2f);
    EXPECT_FLOAT_EQ(v.noiseW, 0.6f);
    EXPECT_EQ(v.numSpeakers, 4);
    EXPECT_EQ(v.phonemes.espeakVoice, "de");
}

TEST(PhonemizerTest, Utf8RoundTripAndMalformedBytes) {
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    EXPECT_EQ(utf8ToU32(text), U"a\u00E9\u20AC\U0001F600");
    EXPECT_EQ(u32ToUtf8(utf8ToU32(text)), text);
    EXPECT_EQ(utf8ToU32("a\xFF"
                        "b"),
              U"a\uFFFDb");
    EXPECT_EQ(utf8ToU32("a\xE2\x82"), U"a\uFFFD");
    EXPECT_EQ(utf8ToU32("\xC3(x"), U"\uFFFD(x");
}

} // namespace

namespace {

std::string repeated(const std::string& unit, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        out += unit;
    }
    return out;
}

// Longest run of bytes without a space.
size_t longestRun(const std::string& text) {
    size_t longest = 0;
    size_t run = 0;
    for (char c : text) {
        run = c == ' ' ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    return longest;
}

// Texts that ended espeak-ng 1.51 with "stack smashing detected": a long run without a space after an
// abbreviation. They are spoken now, and every word espeak-ng is given fits its buffer.
TEST(PhonemizerTest, LongRunsWithoutSpacesAreCutWithinEspeakLimits) {
    const std::string cjk = repeated("\u4E2D", 98);
    const std::string texts[] = {
        "Meeting at 9 a.m" + cjk,
        "Meeting at 9 a.m" + repeated("a", 200),
        "Meeting at 9 a.m" + repeated("\u00E9", 100),
        "See https://example.org/" + repeated("abcdef0123", 30) + " for details.",
    };
    for (const std::string& text : texts) {
        const std::string safe = espeakSafeText(text);
        EXPECT_LE(longestRun(safe), kEspeakMaxRunBytes);
        EXPECT_EQ(utf8ToU32(safe).find(U'\uFFFD'), std::u32string::npos) << "cut inside a character";
        const std::vector<std::string> s = espeakSentences("en-us", text);
        ASSERT_FALSE(s.empty());
        EXPECT_GT(s[0].size(), 10u);
    }
    EXPECT_EQ(espeakSentences("cmn", "Meeting at 9 a.m" + cjk).size(), 1u);
}

TEST(PhonemizerTest, SafeTextKeepsOrdinaryTextAndMarksWithTheirLetters) {
    const std::string ordinary =
        "Rindfleischetikettierungs\u00FCberwachungsaufgaben\u00FCbertragungsgesetz, ok.";
    EXPECT_EQ(espeakSafeText(ordinary), ordinary);
    EXPECT_EQ(espeakSafeText(""), "");
    // 80 bytes of letters, the last with a combining accent after it: the accent stays with its
    // letter and the cut comes after it.
    const std::string accented = repeated("a", 79) + "e\u0301" + "b";
    EXPECT_EQ(espeakSafeText(accented), repeated("a", 79) + "e\u0301 b");
    // Malformed bytes are kept as they are.
    const std::string malformed = repeated("\xFF", 100);
    std::string expected = repeated("\xFF", 80) + " " + repeated("\xFF", 20);
    EXPECT_EQ(espeakSafeText(malformed), expected);
}

TEST(PhonemizerTest, ClauseEndsOutsideTheTextEndTheReading) {
    const std::string text = "Hello there. Fine.";
    const char* begin = text.c_str();
    const char* end = begin + text.size();
    EXPECT_EQ(espeakClauseEnd(begin, end, begin + 6), begin + 6);
    EXPECT_EQ(espeakClauseEnd(begin, end, end), end);
    EXPECT_EQ(espeakClauseEnd(begin, end, nullptr), end);
    EXPECT_EQ(espeakClauseEnd(begin, end, end + 1), end);
    EXPECT_EQ(espeakClauseEnd(begin, end, end + 4096), end);
    EXPECT_EQ(espeakClauseEnd(begin + 6, end, begin + 2), end);
}

} // namespace
