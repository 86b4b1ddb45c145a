// Lexicon files, matching and the markup parser: the input before its first NUL byte is read as a TSV
// lexicon, the rest is the text it is applied to; what comes out is parsed as markup, and a lexicon
// written back must read again as the same entries.
#include "tts/engine/markup.h"
#include "tts/lexicon.h"
#include "tts/lexiconfile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    const std::string tsv = input.substr(0, split);
    const std::string text = split == std::string::npos ? std::string() : input.substr(split + 1);

    std::vector<LexiconEntry> entries;
    std::vector<std::string> problems;
    readLexiconTsv(tsv, entries, problems);
    std::vector<LexiconEntry> again;
    readLexiconTsv(writeLexiconTsv(entries), again, problems);
    if (again.size() != entries.size()) {
        __builtin_trap(); // a written lexicon reads back whole
    }
    LexiconMatchers matchers(mergeLexicons(entries, {}));
    const std::string spoken = matchers.forLang("en_US").apply(text);
    parseMarkup(spoken);
    parseMarkup(text);
    return 0;
}
