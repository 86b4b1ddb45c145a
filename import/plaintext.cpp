/*
 * Estimates the column at which plain text was wrapped and uses it two ways: looksHardWrapped
 * decides from it whether the lines are wrapped prose, and paragraphsFromLines uses it to tell a
 * short closing line from a full one. The width is the value that 90% of non-blank line widths do
 * not exceed. Joining walks the lines once, keeping whether the previous line ended a sentence,
 * its indentation and its width to decide where a paragraph breaks.
 */
#include "import/plaintext.h"

#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace {

// The length without trailing whitespace; leading indentation still counts.
int textWidth(const QString& line) {
    int end = line.size();
    while (end > 0 && line.at(end - 1).isSpace()) {
        --end;
    }
    return end;
}

// The width the text was wrapped at: the length most long lines reach.
int wrapWidth(const QStringList& lines) {
    std::vector<int> widths;
    for (const QString& line : lines) {
        const int w = textWidth(line);
        if (w > 0) {
            widths.push_back(w);
        }
    }
    if (widths.empty()) {
        return 0;
    }
    // With 20 widths, at = 18 selects the 19th smallest, so a couple of overlong lines do not set
    // the width and short closing lines do not lower it.
    const size_t at = widths.size() * 9 / 10;
    std::nth_element(widths.begin(), widths.begin() + static_cast<long>(at), widths.end());
    return widths[at];
}

bool endsSentence(const QString& line) {
    const QString t = line.trimmed();
    if (t.isEmpty()) {
        return true;
    }
    // Sentence ends include closing quotes and brackets, the ellipsis and full-width CJK stops.
    static const QString enders = QStringLiteral(".!?:;\"'”’»)]…。！？");
    return enders.contains(t.back());
}

bool isIndented(const QString& line) {
    return !line.isEmpty() &&
           (line.at(0) == QLatin1Char(' ') || line.at(0) == QLatin1Char('\t') || line.at(0) == QChar(0x3000));
}

bool isListItem(const QString& trimmed) {
    // The input is already simplified, so "- x", "• x", "12. x" and "3) x" match at the start.
    static const QRegularExpression item(QStringLiteral(R"(^([-*•–]|\d{1,3}[.)])\s)"));
    return item.match(trimmed).hasMatch();
}

bool isBlank(const QString& line) {
    for (const QChar c : line) {
        if (!c.isSpace()) {
            return false;
        }
    }
    return true;
}

void appendJoined(QString& paragraph, const QString& next, bool joinHyphens) {
    if (paragraph.isEmpty()) {
        paragraph = next;
        return;
    }
    const int n = paragraph.size();
    // "exam-" + "ple" gives "example"; "well-" + "Known" gives "well- Known", and "1-" + "a" is
    // not joined because a digit precedes the hyphen.
    if (joinHyphens && n >= 2 && paragraph.at(n - 1) == QLatin1Char('-') && paragraph.at(n - 2).isLetter() &&
        !next.isEmpty() && next.at(0).isLower()) {
        paragraph.chop(1);
        paragraph.append(next);
        return;
    }
    paragraph.append(QLatin1Char(' '));
    paragraph.append(next);
}

} // namespace

bool looksHardWrapped(const QStringList& lines) {
    const int width = wrapWidth(lines);
    // A width outside 30 to 200 columns is not taken as wrapped prose.
    if (width < 30 || width > 200) {
        return false;
    }
    int nonBlank = 0;
    int nearWidth = 0;
    int runOn = 0;
    int overlong = 0;
    for (int i = 0; i < lines.size(); ++i) {
        const int w = textWidth(lines.at(i));
        if (w == 0) {
            continue;
        }
        ++nonBlank;
        nearWidth += (w * 10 >= width * 7 && w <= width + 2) ? 1 : 0;
        // Overlong means more than 1.5 × width: 106 or more columns at width 70.
        overlong += w * 2 > width * 3 ? 1 : 0;
        runOn += (i + 1 < lines.size() && textWidth(lines.at(i + 1)) > 0) ? 1 : 0;
    }
    // Needs at least 8 non-blank lines, half near the width, half followed by another non-blank
    // line, and under 5% overlong.
    return nonBlank >= 8 && nearWidth * 2 >= nonBlank && runOn * 2 >= nonBlank && overlong * 20 < nonBlank;
}

bool looksHardWrapped(const QString& text) {
    return looksHardWrapped(text.split(QLatin1Char('\n')));
}

QStringList paragraphsFromLines(const QStringList& lines, const WrapOptions& options) {
    QStringList paragraphs;
    if (!options.joinLines) {
        for (const QString& line : lines) {
            const QString t = line.simplified();
            if (!t.isEmpty()) {
                paragraphs.append(t);
            }
        }
        return paragraphs;
    }
    const int width = wrapWidth(lines);
    QString current;
    bool previousIndented = false;
    // Starting with previousEnds true makes the first line take the shortEnd test; that flush
    // finds nothing pending and does nothing.
    bool previousEnds = true;
    int previousWidth = 0;
    auto flush = [&]() {
        if (!current.isEmpty()) {
            paragraphs.append(current);
            current.clear();
        }
    };
    for (const QString& line : lines) {
        if (isBlank(line)) {
            flush();
            previousEnds = true;
            previousIndented = false;
            continue;
        }
        const QString t = line.simplified();
        const bool indented = isIndented(line);
        const bool shortEnd = previousEnds && previousWidth * 10 < width * 7;
        if (shortEnd || (indented && !previousIndented) || isListItem(t)) {
            flush();
        }
        appendJoined(current, t, options.joinHyphens);
        previousIndented = indented;
        previousEnds = endsSentence(t);
        previousWidth = textWidth(line);
    }
    flush();
    return paragraphs;
}
