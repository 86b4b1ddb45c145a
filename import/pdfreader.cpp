/*
 * Loads a PDF from memory through poppler and turns it into chapters in two passes. The first pass
 * extracts each page's text as lines, reporting progress from 0 to 0.9 and checking for
 * cancellation before each page. The second pass drops edge lines that look like page numbers or
 * recur on many pages, and joins the rest into paragraphs across page boundaries. A line equal to
 * the next outline title becomes a level-1 heading, and the title and author come from the
 * document info.
 */
#include "import/pdfreader.h"

#include "import/plaintext.h"

#include <QRegularExpression>

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>
#include <poppler/cpp/poppler-toc.h>

#include <map>
#include <memory>
#include <mutex>

namespace {

// Lines a running header or footer can take at each end of a page.
const int kEdgeLines = 2;

QString fromUstring(const poppler::ustring& text) {
    const poppler::byte_array utf8 = text.to_utf8();
    return QString::fromUtf8(utf8.data(), static_cast<int>(utf8.size()));
}

// Installs an empty handler for poppler's debug and error messages; call_once makes only the first
// call install it, even when several reads start at once.
void silencePoppler() {
    static std::once_flag once;
    std::call_once(once,
                   []() { poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr); });
}

// Page numbers change and running titles do not: digits are all alike here.
QString edgeKey(const QString& line) {
    // "Page 12 of 300" and "Page 13 of 300" both become "page # of #", so they count as one
    // repeating line.
    static const QRegularExpression digits(QStringLiteral("\\d+"));
    QString key = line.simplified().toLower();
    key.replace(digits, QStringLiteral("#"));
    return key;
}

bool isPageNumber(const QString& line) {
    // Matches lines such as "- 12 -", "Page 3", "iv" or "3 / 120", allowing surrounding
    // punctuation.
    static const QRegularExpression number(
        QStringLiteral(R"(^[\W_]*(page\s*)?(\d{1,5}|[ivxlcdm]{1,7})(\s*(of|/)\s*\d{1,5})?[\W_]*$)"),
        QRegularExpression::CaseInsensitiveOption);
    return number.match(line.simplified()).hasMatch();
}

// The indexes of a page's first and last few non-blank lines.
std::vector<int> edgeLines(const QStringList& lines) {
    // With kEdgeLines at 2, non-blank indexes [0,3,5,8,9] give edges [0,3,8,9]; with four or fewer
    // non-blank lines every one is an edge.
    std::vector<int> nonBlank;
    for (int i = 0; i < lines.size(); ++i) {
        if (!lines.at(i).trimmed().isEmpty()) {
            nonBlank.push_back(i);
        }
    }
    std::vector<int> edges;
    for (int k = 0; k < static_cast<int>(nonBlank.size()); ++k) {
        if (k < kEdgeLines || k >= static_cast<int>(nonBlank.size()) - kEdgeLines) {
            edges.push_back(nonBlank[static_cast<size_t>(k)]);
        }
    }
    return edges;
}

QStringList outlineTitles(const poppler::document& pdf) {
    QStringList titles;
    std::unique_ptr<poppler::toc> toc(pdf.create_toc());
    if (!toc || !toc->root()) {
        return titles;
    }
    // Only top-level entries are used; deeper outline levels never become headings.
    std::vector<poppler::toc_item*> items = toc->root()->children();
    // A lone top entry is replaced by its children, so a book entry wrapping its chapters yields
    // the chapters.
    if (items.size() == 1) {
        items = items.front()->children(); // the book's own entry above its chapters
    }
    for (poppler::toc_item* item : items) {
        const QString title = simplifiedText(fromUstring(item->title()));
        if (!title.isEmpty()) {
            titles.append(title);
        }
    }
    return titles;
}

} // namespace

ReadError readPdf(const QByteArray& bytes, Document& doc, const ReadControl& control) {
    silencePoppler();
    std::unique_ptr<poppler::document> pdf(
        poppler::document::load_from_raw_data(bytes.constData(), bytes.size()));
    if (!pdf) {
        return ReadError::Damaged;
    }
    // A password-locked document is reported as Damaged, the same as one that fails to load.
    if (pdf->is_locked()) {
        return ReadError::Damaged;
    }
    doc.title = simplifiedText(fromUstring(pdf->info_key("Title")));
    doc.author = simplifiedText(fromUstring(pdf->info_key("Author")));

    const int pageCount = pdf->pages();
    std::vector<QStringList> pages;
    pages.reserve(static_cast<size_t>(pageCount));
    for (int i = 0; i < pageCount; ++i) {
        if (control.stopped()) {
            return ReadError::Cancelled;
        }
        control.report(0.9 * i / pageCount);
        std::unique_ptr<poppler::page> page(pdf->create_page(i));
        QString text;
        // A page that fails to load still adds one (empty) line list, so later passes see every
        // page index.
        if (page) {
            text = cleanText(
                fromUstring(page->text(page->page_rect(), poppler::page::non_raw_non_physical_layout)));
        }
        pages.push_back(text.split(QLatin1Char('\n')));
    }

    // Lines at the pages' edges that come back on many pages are running headers and footers.
    std::map<QString, int> edgeCounts;
    for (const QStringList& lines : pages) {
        // The per-page map makes a line that repeats within one page count once for that page.
        std::map<QString, bool> seen;
        for (int index : edgeLines(lines)) {
            seen[edgeKey(lines.at(index))] = true;
        }
        for (const auto& entry : seen) {
            ++edgeCounts[entry.first];
        }
    }
    // About 40% of the pages, at least 3: 10 pages give (20+4)/5 = 4, 100 pages give 40, 5 pages
    // give 2 and so 3.
    const int repeatAt = std::max(3, (pageCount * 2 + 4) / 5);
    const QStringList titles = outlineTitles(*pdf);
    int nextTitle = 0;
    std::vector<DocBlock> blocks;
    QStringList run;
    const WrapOptions wrap{true, true};
    // Turns the lines gathered since the last heading into body blocks (heading level 0) and
    // empties the run.
    auto flushRun = [&]() {
        for (const QString& paragraph : paragraphsFromLines(run, wrap)) {
            blocks.push_back({paragraph, 0});
        }
        run.clear();
    };
    for (const QStringList& lines : pages) {
        const std::vector<int> edges = edgeLines(lines);
        QStringList kept;
        for (int i = 0; i < lines.size(); ++i) {
            const QString& line = lines.at(i);
            const bool edge = std::find(edges.begin(), edges.end(), i) != edges.end();
            // Only edge lines can be dropped; the same text in the middle of a page is kept.
            if (!(edge && (isPageNumber(line) || edgeCounts[edgeKey(line)] >= repeatAt))) {
                kept.append(line);
            }
        }
        // A page's ends are no paragraph's ends: the text runs on to the next page.
        while (!kept.isEmpty() && kept.front().trimmed().isEmpty()) {
            kept.removeFirst();
        }
        while (!kept.isEmpty() && kept.back().trimmed().isEmpty()) {
            kept.removeLast();
        }
        for (const QString& line : kept) {
            const QString simple = line.simplified();
            // Titles are matched strictly in outline order: until the next title is found on a
            // line of its own (case-insensitively, spacing simplified), later titles are not
            // tried.
            if (nextTitle < titles.size() && !simple.isEmpty() &&
                simple.compare(titles.at(nextTitle), Qt::CaseInsensitive) == 0) {
                flushRun();
                blocks.push_back({simple, 1});
                ++nextTitle;
                continue;
            }
            run.append(line);
        }
    }
    // The lines after the last heading are still pending here.
    flushRun();
    doc.chapters = chaptersFromBlocks(blocks);
    control.report(1.0);
    return ReadError::None;
}
