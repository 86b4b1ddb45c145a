/*
 * Checks how markup in text is parsed and spoken. Square-bracket pairs become phoneme pieces,
 * brace pairs become pauses, and a backslash escapes either, with escapeMarkup and hasMarkup
 * tested against parseMarkup. The speech tests load PiperHelper with a test voice whose audio
 * echoes the ids of each model call. decodeEcho turns that audio back into per-call ids and
 * trailing silence. The result is compared with ids that framed builds from the voice's own
 * phoneme id map.
 */
#include "common/qt_osdirs.h"
#include "tests/tts/engine/enginevoice.h"
#include "tts/engine/markup.h"
#include "tts/engine/phonemizer.h"
#include "tts/engine/utf8.h"
#include "tts/engine/voiceconfig.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Renders pieces as one comparable string: T(text), P(phonemes) or W(milliseconds), joined by "|".
// An empty vector gives "", which the empty-input case relies on.
std::string describe(const std::vector<MarkupPiece>& pieces) {
    std::string out;
    for (const MarkupPiece& p : pieces) {
        // The separator goes only between pieces, never before the first.
        out += out.empty() ? "" : "|";
        switch (p.kind) {
        case MarkupPiece::Kind::Text:
            out += "T(" + p.text + ")";
            break;
        case MarkupPiece::Kind::Phonemes:
            out += "P(" + p.text + ")";
            break;
        case MarkupPiece::Kind::Pause:
            out += "W(" + std::to_string(p.pauseMs) + ")";
            break;
        }
    }
    return out;
}

TEST(MarkupTest, ParsesPhonemesPausesAndEscapes) {
    // The expected strings fix the rules. Spaces inside the brackets are trimmed, and pauses
    // accept ms or s with one decimal point. A pause above a minute (90s) comes back as 60000.
    // Unclosed, malformed or unknown-unit markup stays literal text. Empty brackets still yield an
    // empty P piece.
    const std::pair<const char*, const char*> cases[] = {
        {"Say [[ bˈætmæn ]] now", "T(Say )|P(bˈætmæn)|T( now)"},
        {"Wait {{750ms}} then{{1.5 s}}", "T(Wait )|W(750)|T( then)|W(1500)"},
        {"{{90s}}", "W(60000)"},
        {"\\[[ not ]] and \\{{2s}}", "T([[ not ]] and {{2s}})"},
        {"a \\\\[[ x ]]", "T(a \\[[ x ]])"},
        {"[[ unclosed and {{ soon }}", "T([[ unclosed and {{ soon }})"},
        {"{{1.2.3s}} {{s}} {{5 min}}", "T({{1.2.3s}} {{s}} {{5 min}})"},
        {"a[[]]b", "T(a)|P()|T(b)"},
        {"[[ one ]][[ two ]]", "P(one)|P(two)"},
        {"", ""},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(describe(parseMarkup(text)), expected) << text;
    }
    // Offsets are byte positions in the input. "ab " is 3 bytes, so the phoneme piece begins at 3.
    // "[[ x ]]" is 7 bytes, so it ends at 10, exactly where the next text piece begins.
    const std::vector<MarkupPiece> pieces = parseMarkup("ab [[ x ]] cd");
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[1].begin, 3u);
    EXPECT_EQ(pieces[1].end, 10u);
    EXPECT_EQ(pieces[2].begin, 10u);
}

TEST(MarkupTest, EscapedTextReadsBackAsItself) {
    // Escaping must survive a round trip: lone backslashes, a trailing backslash and runs of three
    // or four brackets all parse back as a single Text piece equal to the input.
    for (const std::string plain : {"[[ a ]] {{2s}}", "\\[[", "a\\", "[[[", "{{{{", "plain text"}) {
        const std::vector<MarkupPiece> pieces = parseMarkup(escapeMarkup(plain));
        ASSERT_EQ(pieces.size(), 1u) << plain;
        EXPECT_EQ(pieces[0].kind, MarkupPiece::Kind::Text);
        EXPECT_EQ(pieces[0].text, plain);
        EXPECT_FALSE(hasMarkup(escapeMarkup(plain)));
    }
    EXPECT_TRUE(hasMarkup("x {{1s}}"));
    // Braces around a word that is not a duration do not count as markup.
    EXPECT_FALSE(hasMarkup("x {{later}}"));
}

// What the echo voice returned, call by call: the ids of each model call, and the silent samples
// that followed it.
struct EchoCall {
    std::vector<int64_t> ids;
    size_t silenceAfter = 0;
};

// A sample of 32767 opens a model call, and the samples after it are ids, read back as round(s *
// 256 / 32767). For example, 1920 reads as 15. The call closes at the eos id. Any further samples
// until the next 32767 must be zero and are counted as that call's silence.
std::vector<EchoCall> decodeEcho(const std::vector<int16_t>& samples, int64_t eos) {
    std::vector<EchoCall> calls;
    bool inCall = false;
    for (int16_t s : samples) {
        if (s == 32767) {
            calls.emplace_back();
            inCall = true;
            continue;
        }
        // Audio before any call marker cannot be attributed, so decoding stops with what it has.
        if (calls.empty()) {
            ADD_FAILURE() << "audio before the first model call: " << s << " of " << samples.size();
            return calls;
        }
        if (!inCall) {
            EXPECT_EQ(s, 0) << "only silence between model calls";
            ++calls.back().silenceAfter;
            continue;
        }
        const int64_t id = std::lround(s * 256.0 / 32767.0);
        calls.back().ids.push_back(id);
        // Only the eos id ends the call; every other id keeps the decoder reading ids.
        inCall = id != eos;
    }
    return calls;
}

class MarkupSpeechTest : public ::testing::Test {
protected:
    // The voice config is loaded separately so framed() can use the same id map the engine uses.
    // The callback appends every delivered chunk, so audio holds a whole update.
    void SetUp() override {
        TestVoiceSpec spec;
        spec.echoIds = true;
        voice = voices.make(spec);
        ASSERT_FALSE(voice.model.empty()) << voices.error;
        std::string err;
        ASSERT_TRUE(loadVoiceConfig(voice.config, config, err)) << err;
        ASSERT_TRUE(engine.load(runConfigFor(voice), [this](const std::vector<int16_t>& s) {
            audio.insert(audio.end(), s.begin(), s.end());
        })) << engine.error;
    }

    // Eos is 2 because framed ends every call with the id 2.
    std::vector<EchoCall> say(const std::string& text) {
        audio.clear();
        EXPECT_TRUE(engine.update(text)) << engine.error;
        return decodeEcho(audio, 2);
    }

    // ^ _ then each symbol's id and _, then $: the framing Piper voices were trained with.
    std::vector<int64_t> framed(const std::u32string& phonemes) {
        // Only the first id of each symbol's mapping is used, and symbols absent from the map add
        // nothing. This matches the skipping the missing-symbol test expects.
        std::vector<int64_t> ids{1, 0};
        for (char32_t c : phonemes) {
            const auto it = config.phonemes.idMap.find(c);
            if (it != config.phonemes.idMap.end()) {
                ids.push_back(it->second.front());
                ids.push_back(0);
            }
        }
        ids.push_back(2);
        return ids;
    }

    EngineVoices voices;
    GeneratedVoice voice;
    VoiceConfig config;
    PiperHelper engine;
    std::vector<int16_t> audio;
};

TEST_F(MarkupSpeechTest, PhonemesReachTheModelAsExactlyTheirIds) {
    const std::vector<EchoCall> calls = say("[[ bˈætmæn ]]");
    ASSERT_EQ(calls.size(), 1u);
    // Seven phoneme symbols, each followed by pad 0, between 1 0 and the closing 2.
    const std::vector<int64_t> expected{1, 0, 15, 0, 120, 0, 39, 0, 32, 0, 25, 0, 39, 0, 26, 0, 2};
    EXPECT_EQ(calls[0].ids, expected);
    EXPECT_EQ(calls[0].silenceAfter, 0u);
}

TEST_F(MarkupSpeechTest, SymbolsTheVoiceLacksAreSkippedAndRemembered) {
    // The snowman is not in the voice's map: it is dropped from the ids and recorded in
    // missingPhonemes. The second call meets it again, and the set still holds one entry.
    const std::vector<EchoCall> calls = say("[[ b☃m ]]");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].ids, (std::vector<int64_t>{1, 0, 15, 0, 25, 0, 2}));
    EXPECT_EQ(engine.missingPhonemes(), std::set<char32_t>{U'☃'});
    say("[[ ☃b ]] and [[ m ]]");
    EXPECT_EQ(engine.missingPhonemes().size(), 1u);
}

TEST_F(MarkupSpeechTest, ClausePunctuationAndPausesAroundPhonemes) {
    struct Case {
        const char* text;
        std::vector<std::u32string> calls; // phonemes of each model call
        std::vector<size_t> silences;      // samples after each call
    };
    // A comma stays within one call, while a period, question mark or exclamation mark ends it and
    // stays in its phonemes. Pause lengths become samples at 22050 Hz: 100 ms is 2205 and 0.5 s is
    // 11025. Adjacent phoneme blocks join into one call.
    const Case cases[] = {
        {"[[ b ]], [[ m ]].", {U"b, m."}, {0}},        {"[[ b ]]. [[ m ]]", {U"b.", U"m"}, {0, 0}},
        {"[[ b ]]? [[ m ]]!", {U"b?", U"m!"}, {0, 0}}, {"[[ b ]] {{100ms}} [[ m ]]", {U"b", U"m"}, {2205, 0}},
        {"[[ b ]] {{0.5s}}", {U"b"}, {11025}},         {"[[ b ]][[ m ]]", {U"bm"}, {0}},
    };
    for (const Case& c : cases) {
        const std::vector<EchoCall> calls = say(c.text);
        ASSERT_EQ(calls.size(), c.calls.size()) << c.text;
        for (size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].ids, framed(c.calls[i])) << c.text << " call " << i;
            EXPECT_EQ(calls[i].silenceAfter, c.silences[i]) << c.text << " call " << i;
        }
    }
}

TEST_F(MarkupSpeechTest, PhonemesJoinTheSentenceOfTheTextAroundThem) {
    std::string err;
    std::vector<std::u32string> hello;
    std::vector<std::u32string> world;
    // Each word must come back as a single espeak sentence so that plain concatenation gives the
    // expected ids.
    ASSERT_TRUE(espeakPhonemes("Hello", config.phonemes.espeakVoice, hello, err)) << err;
    ASSERT_TRUE(espeakPhonemes("world.", config.phonemes.espeakVoice, world, err)) << err;
    ASSERT_EQ(hello.size(), 1u);
    ASSERT_EQ(world.size(), 1u);

    std::vector<EchoCall> calls = say("Hello [[ bˈætmæn ]] world.");
    ASSERT_EQ(calls.size(), 1u);
    // The bracketed phonemes sit between espeak's output with one space on each side, all in one
    // model call.
    EXPECT_EQ(calls[0].ids, framed(hello[0] + U" bˈætmæn " + world[0]));

    // Text without markup speaks as it always did: one call per sentence espeak-ng finds.
    std::vector<std::u32string> plain;
    ASSERT_TRUE(espeakPhonemes("Hello. Hello world.", config.phonemes.espeakVoice, plain, err)) << err;
    calls = say("Hello. Hello world.");
    // Without markup, the number of model calls equals the number of sentences espeak returns.
    ASSERT_EQ(calls.size(), plain.size());
    for (size_t i = 0; i < plain.size(); ++i) {
        EXPECT_EQ(calls[i].ids, framed(plain[i]));
    }
}

} // namespace
