/*
 * Checks that tts_sentences splits UTF-8 text into sentences and that icuTokens appends tokens
 * after what the vector already holds. Each split keeps the spacing after a sentence on that
 * sentence. The cases cover empty and whitespace-only text, line ends, bracket and brace markup,
 * an embedded NUL, a 5000-word sentence and malformed UTF-8.
 */
#include "tts/ttssentences.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Sentences = std::vector<std::string>;

TEST(TTSSentences, SplitsAtSentenceBoundariesWithoutTrimming) {
    // Each case gives the exact pieces expected. Spaces after a terminator stay with the sentence
    // they follow. A lone line end gives no sentence, but two plain spaces give one sentence of
    // two spaces.
    const struct {
        std::string text;
        Sentences expected;
    } cases[] = {
        {"", {}},
        {"Hello world. How are you?", {"Hello world. ", "How are you?"}},
        {"Hi.  There.", {"Hi.  ", "There."}},
        // The paragraph separator joins the sentence before it; the lone second line end is dropped.
        {"A.\n\nB.", {"A.\n", "B."}},
        {"Hello.\r\nWorld.", {"Hello.\r\n", "World."}},
        {"\n", {}},
        {"  ", {"  "}},
        {"\xe4\xbd\xa0\xe5\xa5\xbd\xe3\x80\x82\xe6\x88\x91\xe5\xbe\x88\xe5\xa5\xbd\xef\xbc\x81",
         {"\xe4\xbd\xa0\xe5\xa5\xbd\xe3\x80\x82", "\xe6\x88\x91\xe5\xbe\x88\xe5\xa5\xbd\xef\xbc\x81"}},
        {"\xe3\x81\x93\xe3\x82\x93\xe3\x81\xab\xe3\x81\xa1\xe3\x81\xaf\xe3\x80\x82\xe5\x85\x83\xe6\xb0\x97"
         "\xe3\x80"
         "\x82",
         {"\xe3\x81\x93\xe3\x82\x93\xe3\x81\xab\xe3\x81\xa1\xe3\x81\xaf\xe3\x80\x82",
          "\xe5\x85\x83\xe6\xb0\x97\xe3\x80\x82"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tts_sentences(c.text), c.expected) << c.text;
    }
}

TEST(TTSSentences, MarkupNeverSplitsASentence) {
    const struct {
        std::string text;
        Sentences expected;
    } cases[] = {
        {"Meet [[ ˈɛ.mə. ʤeɪ. ]] today. Bye.", {"Meet [[ ˈɛ.mə. ʤeɪ. ]] today. ", "Bye."}},
        {"Wait. {{2s}} Go on. Über [[ ˈyːbɐ ]]!", {"Wait. ", "{{2s}} Go on. ", "Über [[ ˈyːbɐ ]]!"}},
        {"A \\[[ b. ]] C.", {"A \\[[ b. ", "]] C."}}, // escaped: ordinary text
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tts_sentences(c.text), c.expected) << c.text;
    }
}

TEST(TTSSentences, TextEndsAtFirstNul) {
    // The explicit length of 16 keeps the bytes after the embedded NUL inside the std::string. The
    // result then shows that tts_sentences, not the constructor, stops at the NUL.
    const std::string text("One. Two.\0Three.", 16);
    EXPECT_EQ(tts_sentences(text), (Sentences{"One. ", "Two."}));
}

TEST(TTSSentences, LongSentenceStaysWhole) {
    std::string text;
    for (int i = 0; i < 5000; ++i) {
        text += "word ";
    }
    text += "end.";
    EXPECT_EQ(tts_sentences(text), Sentences{text});
}

TEST(TTSSentences, MalformedUtf8GivesNothing) {
    EXPECT_TRUE(tts_sentences("a\xff b. c.").empty());
    EXPECT_TRUE(tts_sentences("\xe4\xbd").empty());
}

TEST(TTSSentences, IcuTokensAppends) {
    Sentences tokens{"kept"};
    icuTokens(tokens, "Hi there", TTSBreakKind::Word);
    EXPECT_EQ(tokens, (Sentences{"kept", "Hi", "there"}));
}

} // namespace
