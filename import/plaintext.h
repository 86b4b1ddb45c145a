#pragma once
// Plain text into paragraphs: one per line, or hard-wrapped lines joined back into paragraphs.

#include <QString>
#include <QStringList>

// True when most lines end near one width and run on into the next line, as in plain-text editions of
// books wrapped at 60 to 80 columns.
bool looksHardWrapped(const QStringList& lines);
bool looksHardWrapped(const QString& text);

struct WrapOptions {
    bool joinLines = true;    // false: every non-blank line is a paragraph
    bool joinHyphens = false; // "exam-" + "ple" → "example" where a lowercase letter follows
};

// Lines (already cleaned) to paragraphs. Joined mode ends a paragraph at a blank line, at a short line
// that ends a sentence, before an indented line that follows an unindented one, and before a list item.
QStringList paragraphsFromLines(const QStringList& lines, const WrapOptions& options);
