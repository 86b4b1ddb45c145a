#pragma once
// What the readers share: paragraphs as found, cancellation and progress, cleaning, chapters from headings.

#include "common/document.h"

#include <QString>

#include <functional>
#include <vector>

// A paragraph as a reader finds it; headingLevel 1..6 for headings, 0 for body text.
struct DocBlock {
    QString text;
    int headingLevel = 0;
};

// Readers call cancelled() between pieces of work (never more than a fraction of a second apart) and
// report progress in [0, 1]. Either may be empty.
struct ReadControl {
    std::function<bool()> cancelled;
    std::function<void(double)> progress;

    bool stopped() const { return cancelled && cancelled(); }
    void report(double fraction) const {
        if (progress) {
            progress(fraction);
        }
    }
};

// Removes what must never be spoken or shown: soft hyphens, zero-width spaces and joiners that carry no
// meaning here, the object replacement character, byte-order marks and control characters other than
// tab and line feed; form feed, vertical tab and ^Z become line feeds. Runs of white space stay.
QString cleanText(const QString& text);
// cleanText, then white space runs become one space and the ends are trimmed.
QString simplifiedText(const QString& text);

// Turns blocks into chapters: headings of the chapter level start a chapter (their text is the title and
// the first paragraph); deeper headings stay paragraphs. The chapter level is the highest heading level
// present, or the next one when the highest occurs only once (a document's own title). Blank blocks go.
std::vector<DocChapter> chaptersFromBlocks(const std::vector<DocBlock>& blocks);
// Appends chapters, merging a leading untitled chapter of `more` into the last one of `into`.
void appendChapters(std::vector<DocChapter>& into, std::vector<DocChapter> more);

enum class ReadError {
    None,
    NotRegular,  // a folder, a device or a pipe
    Unreadable,  // detail: the system's text
    TooLarge,    // detail: the size in bytes
    Damaged,     // not a file of its type, or broken beyond reading; detail may say what is missing
    NotText,     // binary content where text was expected
    Unsupported, // a type no reader handles
    Cancelled,
};
