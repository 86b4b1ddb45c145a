/*
 * Tests the lexicon that rewrites text before it is spoken. LexiconMatchers holds entries and
 * hands out a matcher per language: its apply() replaces matches, and its matches() says whether
 * apply() would change anything. mergeLexicons combines project and user lists, and
 * isPhonemeReplacement recognises a replacement written as phonemes. readLexiconTsv and
 * writeLexiconTsv convert entries to and from tab-separated text, collecting a problem per bad
 * line instead of stopping.
 */
#include "tts/lexicon.h"
#include "tts/lexiconfile.h"

#include <gtest/gtest.h>

namespace {

// Builds an entry that by default matches whole words in any case, with an empty lang that applies
// to every voice.
LexiconEntry entry(const std::string& word, const std::string& replacement, bool wholeWord = true,
                   bool matchCase = false, const std::string& lang = {}) {
    LexiconEntry e;
    e.word = word;
    e.replacement = replacement;
    e.wholeWord = wholeWord;
    e.matchCase = matchCase;
    e.lang = lang;
    return e;
}

TEST(LexiconTest, MatchingRules) {
    const std::vector<LexiconEntry> entries{
        entry("NASA", "[[ nˈæsə ]]"),
        entry("US", "U S", true, true),
        entry("New York", "Noo York"),
        entry("New York City", "the big apple"),
        entry("York", "Yorrk"),
        entry("Dr.", "Doctor"),
        entry("ph", "f", false),
        entry("colour", "color", true, false, "en"),
        entry("Straße", "Strasse", true, false, "de_DE"),
        entry("gif", "jif", true, false, "en_GB"),
    };
    // The ph entry matches inside words and ignores case but puts its replacement in as written,
    // so Phil's becomes fil's.
    const struct {
        const char* lang;
        const char* text;
        const char* expected;
    } cases[] = {
        // whole word, any case, punctuation next to the word
        {"en_US", "NASA, nasa! (Nasa) NASAL", "[[ nˈæsə ]], [[ nˈæsə ]]! ([[ nˈæsə ]]) NASAL"},
        // match case
        {"en_US", "US us Us", "U S us Us"},
        // phrases: the longest match wins, white space between the words may differ
        {"en_US", "New York City and New\n York and York.", "the big apple and Noo York and Yorrk."},
        // an entry ending with punctuation, and one matching inside words
        {"en_US", "Dr. Phil's graph", "Doctor fil's graf"},
        // language scope: "en" covers every English voice, a region only its own
        {"en_GB", "colour gif", "color jif"},
        {"en-US", "colour gif", "color gif"},
        {"de_DE", "colour Straße", "colour Strasse"},
        // markup is never touched, and replacements are not matched again
        {"en_US", "[[ NASA ]] {{1s}} York \\[[ York", "[[ NASA ]] {{1s}} Yorrk \\[[ Yorrk"},
        {"en_US", "", ""},
    };
    LexiconMatchers matchers(entries);
    for (const auto& c : cases) {
        EXPECT_EQ(matchers.forLang(c.lang).apply(c.text), c.expected) << c.lang << ": " << c.text;
        // matches() must agree with apply(): it is true exactly when the output differs, so the
        // empty text and unchanged lines expect false.
        EXPECT_EQ(matchers.forLang(c.lang).matches(c.text), std::string(c.text) != c.expected) << c.text;
    }
}

TEST(LexiconTest, ProjectEntriesWinOverTheUsers) {
    const std::vector<LexiconEntry> project{entry("Lyon", "Lee-on"),
                                            entry("tomato", "tomahto", true, false, "en")};
    const std::vector<LexiconEntry> user{entry("lyon", "Lions"), entry("Nice", "Neece"),
                                         entry("tomato", "tomayto")};
    const std::vector<LexiconEntry> merged = mergeLexicons(project, user);
    ASSERT_EQ(merged.size(), 4u); // the user's "lyon" is the project's word; "tomato" differs in scope
    // Project entries win. Lyon in en_US takes the project's spelling, and for tomato the
    // project's en-scoped entry beats the user's unscoped one. fr_FR, outside en, still gets the
    // user's.
    const LexiconMatcher matcher(merged, "en_US");
    EXPECT_EQ(matcher.apply("Lyon and Nice"), "Lee-on and Neece");
    EXPECT_EQ(matcher.apply("tomato"), "tomahto");
    EXPECT_EQ(LexiconMatcher(merged, "fr_FR").apply("tomato"), "tomayto");
}

TEST(LexiconTest, PhonemeReplacementIsOneBracketedSpan) {
    EXPECT_TRUE(isPhonemeReplacement("[[ nˈæsə ]]"));
    // Surrounding white space is allowed; text outside the brackets, or a second span, is not.
    EXPECT_TRUE(isPhonemeReplacement("  [[x]] "));
    EXPECT_FALSE(isPhonemeReplacement("the [[ x ]]"));
    EXPECT_FALSE(isPhonemeReplacement("[[ a ]] [[ b ]]"));
    EXPECT_FALSE(isPhonemeReplacement("Noo York"));
}

TEST(LexiconTsvTest, RoundTripKeepsEveryField) {
    const std::vector<LexiconEntry> entries{
        entry("NASA", "[[ nˈæsə ]]"),
        entry("Dr.", "Doctor", false, true, "en"),
        entry("New York", "Noo York", true, false, "en_US"),
        entry("C#", "C sharp", true, true),
        entry("quiet", ""),
    };
    std::vector<LexiconEntry> read;
    std::vector<std::string> problems;
    // After writing and reading back, every field must survive, including flags, a language,
    // punctuation in the word and an empty replacement.
    readLexiconTsv(writeLexiconTsv(entries), read, problems);
    EXPECT_TRUE(problems.empty()) << problems.front();
    ASSERT_EQ(read.size(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(read[i].word, entries[i].word);
        EXPECT_EQ(read[i].replacement, entries[i].replacement);
        EXPECT_EQ(read[i].wholeWord, entries[i].wholeWord) << entries[i].word;
        EXPECT_EQ(read[i].matchCase, entries[i].matchCase) << entries[i].word;
        EXPECT_EQ(read[i].lang, entries[i].lang);
    }
}

TEST(LexiconTsvTest, CommentsBlankLinesAndBadLines) {
    const std::string tsv = "\xEF\xBB\xBF# my names\r\n"
                            "Nguyen\t[[ ŋwˈɪən ]]\r\n"
                            "\n"
                            "   # indented comment\n"
                            "no tab here\n"
                            "\tempty word\n"
                            "Xi\tShee\tloud\n"
                            "a\tb\tcase\ten\textra\n"
                            "SQL\tsequel\tcase,part\n";
    std::vector<LexiconEntry> read;
    std::vector<std::string> problems;
    readLexiconTsv(tsv, read, problems);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].word, "Nguyen");
    EXPECT_EQ(read[0].replacement, "[[ ŋwˈɪən ]]");
    EXPECT_EQ(read[1].word, "SQL");
    // The third column holds comma-separated flags: case sets matchCase and part turns off
    // wholeWord.
    EXPECT_TRUE(read[1].matchCase);
    EXPECT_FALSE(read[1].wholeWord);
    ASSERT_EQ(problems.size(), 4u);
    EXPECT_EQ(problems[0].rfind("Line 5:", 0), 0u) << problems[0];
    EXPECT_EQ(problems[1].rfind("Line 6:", 0), 0u) << problems[1];
    // For the unknown flag, the check looks for the quoted flag itself in the problem.
    EXPECT_NE(problems[2].find("\"loud\""), std::string::npos) << problems[2];
    // Five columns, one past the language, is a problem too.
    EXPECT_EQ(problems[3].rfind("Line 8:", 0), 0u) << problems[3];
}

} // namespace
