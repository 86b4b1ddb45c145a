/*
 * Reads and writes lexicon entries as tab-separated UTF-8 text, and loads and saves them as files.
 * readLexiconTsv drops a UTF-8 byte order mark, splits each line into two to four tab fields and
 * the options field into comma parts, and records one numbered problem for each bad line while
 * still keeping the good ones. writeLexiconTsv starts with a comment header and leaves out empty
 * trailing columns. loadLexiconFile treats a path whose existence is not confirmed as an empty
 * lexicon and joins the problems into one error string; saving goes through saveFile.
 */
#include "tts/lexiconfile.h"

#include "common/qt_osdirs.h"
#include "common/savefile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Strips spaces, tabs, CR and LF from both ends; an empty or all-blank string gives "". For
// example, "  a b\t" gives begin 2 and last 4, so it returns the three characters "a b".
std::string trimmed(const std::string& s) {
    const size_t begin = s.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) {
        return {};
    }
    return s.substr(begin, s.find_last_not_of(" \t\r\n") - begin + 1);
}

// Empty fields are kept, so there is always one more field than separators: "a\t\tb" gives "a",
// "", "b", and a line without the separator gives one field. The loop variable is called tab but
// stands for any separator.
std::vector<std::string> split(const std::string& line, char sep) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t tab = line.find(sep); tab != std::string::npos; tab = line.find(sep, start)) {
        fields.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
    fields.push_back(line.substr(start));
    return fields;
}

// Empty parts are skipped, so "", "case,,part" and " part " are all accepted. "case" sets
// matchCase and "part" clears wholeWord. The first unrecognised option stops parsing and is handed
// back in `unknown`.
bool readOptions(const std::string& field, LexiconEntry& entry, std::string& unknown) {
    for (const std::string& raw : split(field, ',')) {
        const std::string option = trimmed(raw);
        if (option == "case") {
            entry.matchCase = true;
        } else if (option == "part") {
            entry.wholeWord = false;
        } else if (!option.empty()) {
            unknown = option;
            return false;
        }
    }
    return true;
}

} // namespace

void readLexiconTsv(const std::string& content, std::vector<LexiconEntry>& entries,
                    std::vector<std::string>& problems) {
    std::string text = content;
    // Without this, the mark would become part of the first word in the file.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        text.erase(0, 3);
    }
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Blank and comment lines are counted as well, so messages name the line as it is in the
        // file.
        ++number;
        // getline splits only on LF, so files with CRLF endings would otherwise keep the CR.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const std::string content = trimmed(line);
        if (content.empty() || content[0] == '#') {
            continue;
        }
        const std::string where = "Line " + std::to_string(number) + ": ";
        // The fields come from the untrimmed line and are trimmed one by one. A leading tab
        // therefore gives an empty word, and two tabs before a language give an empty options
        // field, which is accepted.
        const std::vector<std::string> fields = split(line, '\t');
        if (fields.size() < 2) {
            problems.push_back(where + "no tab between the word and its replacement.");
            continue;
        }
        if (fields.size() > 4) {
            problems.push_back(where + "more than four columns.");
            continue;
        }
        LexiconEntry entry;
        entry.word = trimmed(fields[0]);
        // Only the word must be non-empty; an empty replacement is kept as an entry.
        entry.replacement = trimmed(fields[1]);
        if (entry.word.empty()) {
            problems.push_back(where + "the word is empty.");
            continue;
        }
        std::string unknown;
        if (fields.size() > 2 && !readOptions(fields[2], entry, unknown)) {
            problems.push_back(where + "unknown option \"" + unknown + "\" (use case or part).");
            continue;
        }
        if (fields.size() > 3) {
            entry.lang = trimmed(fields[3]);
        }
        entries.push_back(std::move(entry));
    }
}

// The header line starts with #, so reading the output back skips it. The options column is
// written whenever a language follows, so the language stays in the fourth column: an entry with
// lang "de" and no options gives "word\trepl\t\tde".
std::string writeLexiconTsv(const std::vector<LexiconEntry>& entries) {
    std::string out = "# word\treplacement (text, or phonemes in [[ ]])\toptions (case, part)\tlanguage\n";
    for (const LexiconEntry& e : entries) {
        std::string options;
        if (e.matchCase) {
            options = "case";
        }
        if (!e.wholeWord) {
            options += options.empty() ? "part" : ",part";
        }
        out += e.word + "\t" + e.replacement;
        if (!options.empty() || !e.lang.empty()) {
            out += "\t" + options;
        }
        if (!e.lang.empty()) {
            out += "\t" + e.lang;
        }
        out += "\n";
    }
    return out;
}

bool loadLexiconFile(const std::string& path, std::vector<LexiconEntry>& entries, std::string& error) {
    // Cleared first, so entries read earlier are never mixed with this file's. On a false return
    // with problems, the readable entries remain here.
    entries.clear();
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::u8path(path), ec)) {
        return true;
    }
    // Binary mode hands the bytes over unchanged; the reader removes the CRs itself.
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    if (!in) {
        error = std::string(std::strerror(errno)) + "(" + path + ")";
        return false;
    }
    std::ostringstream content;
    content << in.rdbuf();
    std::vector<std::string> problems;
    readLexiconTsv(content.str(), entries, problems);
    if (problems.empty()) {
        return true;
    }
    // The error reads as the path followed by one "Line N: ..." message per line, for example
    // "lexicon.tsv:\nLine 3: the word is empty.".
    error = path + ":";
    for (const std::string& p : problems) {
        error += "\n" + p;
    }
    return false;
}

bool saveLexiconFile(const std::string& path, const std::vector<LexiconEntry>& entries, std::string& error) {
    return saveFile(path, writeLexiconTsv(entries), error);
}

std::string userLexiconPath() {
    // u8path and u8string keep the path in UTF-8 on every platform.
    return (std::filesystem::u8path(appDataDir()) / "lexicon.tsv").u8string();
}
