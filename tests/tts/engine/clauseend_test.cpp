#include "tts/engine/clauseend.h"
#include "tts/engine/utf8.h"

#include <gtest/gtest.h>

namespace {

TEST(ClauseEndTest, PunctuationAndSentenceEndAsEspeakEndsTheClause) {
    struct Case {
        const char* clause; // as espeak-ng consumed it
        bool atTextEnd;
        std::u32string punctuation;
        bool endsSentence;
    };
    const Case cases[] = {
        {"Hello, ", false, U", ", false},
        {"It is: ", false, U": ", false},
        {"so; ", false, U"; ", false},
        {"Hello.", true, U".", true},
        {"Is it? ", false, U"?", true},
        {"Yes!  ", false, U"!", true},
        {"It costs 3.", true, U".", true},
        {"Really?! ", false, U"?", true},                // a run of marks: the first decides
        {"Wait... ", false, U"", false},                 // three dots are an ellipsis
        {"Wait\xE2\x80\xA6 ", false, U"", false},        // … as well
        {"Yes \xE2\x80\x94 ", false, U"; ", false},      // a dash ends a clause like a semicolon
        {"\xCE\xB8\xCE\xB1;", false, U"; ", false},      // Greek text with an ASCII semicolon
        {"\xCE\xB8\xCE\xB1\xCD\xBE", false, U"?", true}, // the Greek question mark U+037E
        {"\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7\xD8\x8C ", false, U", ", false}, // Arabic comma
        {"\xD8\xAD\xD8\xA7\xD9\x84\xD9\x83\xD8\x9F ", false, U"?", true},           // Arabic question
        // Marks that need no space after them are another clause type: Piper adds nothing.
        {"\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87\xE0\xA5\xA4 ", false, U"",
         true},                                                      // Devanagari danda
        {"\xE4\xBD\xA0\xE5\xA5\xBD\xE3\x80\x82", false, U"", true},  // 。
        {"\xE4\xBD\xA0\xE5\xA5\xBD\xEF\xBC\x8C", false, U"", false}, // ，
        {"\xE4\xBD\xA0\xE5\xA5\xBD\xEF\xBC\x9F", false, U"", true},  // ？
        {"pregunt\xC3\xB3 \xC2\xBF", false, U"", false},             // ¿ inside a Spanish sentence
        // A blank line ends the sentence, with or without a mark before it.
        {"Hello,\n\n", false, U"", true},
        {"No mark\n \n", false, U"", true},
        // Without a mark: the end of the text ends the sentence, a clause cut for length does not.
        {"No mark", true, U"", true},
        {"a very long clause ", false, U"", false},
        // Marks before any letter or digit never end a clause.
        {"...", true, U"", true},
        {", ", false, U"", false},
        {"", true, U"", true},
    };
    for (const Case& c : cases) {
        const ClauseEnd end = clauseEnd(utf8ToU32(c.clause), c.atTextEnd);
        EXPECT_EQ(std::u32string(end.punctuation), c.punctuation) << c.clause;
        EXPECT_EQ(end.endsSentence, c.endsSentence) << c.clause;
    }
}

} // namespace
