/*
 * Cleans imported text character by character and groups a reader's paragraphs into chapters.
 * chaptersFromBlocks first picks the heading level that starts chapters, then walks the blocks
 * once, opening a chapter at each heading of that level. appendChapters joins the chapters of
 * several sources.
 */
#include "import/document.h"

namespace {

bool isDropped(char16_t c) {
    switch (c) {
    case 0x00ad: // soft hyphen
    case 0x034f: // combining grapheme joiner
    case 0x180e: // Mongolian vowel separator
    case 0x200b: // zero-width space
    case 0x2060: // word joiner
    case 0xfeff: // byte-order mark / zero-width no-break space
    case 0xfffc: // object replacement (an image's place)
        return true;
    default:
        return false;
    }
}

bool isBreak(char16_t c) {
    // 0x1a is ^Z, 0x85 the next-line control, and 0x2028 and 0x2029 the Unicode line and paragraph
    // separators.
    return c == '\f' || c == '\v' || c == 0x1a || c == '\r' || c == 0x2028 || c == 0x2029 || c == 0x85;
}

} // namespace

QString cleanText(const QString& text) {
    QString out;
    out.reserve(text.size());
    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        // When CR is followed by LF, the CR is skipped and only the LF is kept; a lone CR becomes
        // a line feed through isBreak.
        if (c == '\r' && i + 1 < n && text.at(i + 1) == QLatin1Char('\n')) {
            continue; // CRLF is one break
        }
        // Breaks are tested before the control-character range, so form feed, ^Z and next-line
        // become line feeds instead of being dropped.
        if (isBreak(c)) {
            out.append(QLatin1Char('\n'));
        } else if (c == '\t' || c == '\n') {
            out.append(QChar(c));
        } else if (c == 0x00a0 || c == 0x202f) {
            out.append(QLatin1Char(' '));
        } else if (c < 0x20 || (c >= 0x7f && c < 0xa0) || isDropped(c)) {
            continue;
        } else {
            out.append(QChar(c));
        }
    }
    return out;
}

QString simplifiedText(const QString& text) {
    return cleanText(text).simplified();
}

namespace {

int chapterLevel(const std::vector<DocBlock>& blocks) {
    int counts[7] = {0, 0, 0, 0, 0, 0, 0};
    for (const DocBlock& block : blocks) {
        // counts is indexed by level, so slot 0 stays 0.
        if (block.headingLevel >= 1 && block.headingLevel <= 6 && !block.text.trimmed().isEmpty()) {
            ++counts[block.headingLevel];
        }
    }
    int top = 1;
    while (top <= 6 && counts[top] == 0) {
        ++top;
    }
    if (top > 6) {
        return 0;
    }
    // A lone top heading is taken as the title: one h1 and ten h2 give level 2, while a lone h1
    // with nothing deeper stays level 1.
    if (counts[top] == 1) {
        for (int next = top + 1; next <= 6; ++next) {
            if (counts[next] > 0) {
                return next;
            }
        }
    }
    return top;
}

} // namespace

std::vector<DocChapter> chaptersFromBlocks(const std::vector<DocBlock>& blocks) {
    std::vector<DocChapter> chapters;
    const int level = chapterLevel(blocks);
    for (const DocBlock& block : blocks) {
        const QString text = simplifiedText(block.text);
        if (text.isEmpty()) {
            continue;
        }
        // Blocks before the first chapter heading, or all blocks when level is 0, go into one
        // untitled chapter.
        if (level > 0 && block.headingLevel == level) {
            DocChapter chapter;
            chapter.title = text;
            chapters.push_back(std::move(chapter));
        } else if (chapters.empty()) {
            chapters.emplace_back();
        }
        chapters.back().paragraphs.append(text);
    }
    return chapters;
}

void appendChapters(std::vector<DocChapter>& into, std::vector<DocChapter> more) {
    for (DocChapter& chapter : more) {
        // Chapters without paragraphs are dropped; any untitled chapter of more is merged into the
        // last chapter of into when there is one.
        if (chapter.paragraphs.isEmpty()) {
            continue;
        }
        if (chapter.title.isEmpty() && !into.empty()) {
            into.back().paragraphs.append(chapter.paragraphs);
        } else {
            into.push_back(std::move(chapter));
        }
    }
}
