// Figures for the File Converter: generated books imported into new projects through HomeModel, as the
// home page does it — a 5 MB plain-text book hard-wrapped at 72 columns, a 5 MB EPUB and a 300-page PDF.
// Reports the wall time from the call to the navigation, the segments stored, and the longest stall of
// the interface thread meanwhile (a 1 ms timer records how late each of its ticks comes). Then the HTML
// reader alone on nested lists of 72, 144 and 288 KB, to show that its time grows linearly with the size.
// Also how soon Cancel leaves the model idle at 20, 50 and 80 % of an import.
// Run by hand: bench_models_import [megabytes=5] [runs=3] [pdf-pages=300].

#include "common/q2str.h"
#include "import/documentreader.h"
#include "models/homemodel.h"
#include "project/ttsproject.h"
#include "tests/import/docfixtures.h"
#include "tests/support/temphome.h"
#include "voices/localvoices.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

const char* const kWords[] = {
    "the",       "of",        "and",     "to",        "a",       "in",         "that",     "was",
    "he",        "it",        "his",     "her",       "with",    "as",         "had",      "for",
    "she",       "not",       "at",      "but",       "on",      "all",        "be",       "by",
    "which",     "they",      "from",    "were",      "this",    "so",         "there",    "would",
    "one",       "have",      "when",    "been",      "upon",    "little",     "old",      "house",
    "morning",   "letter",    "river",   "garden",    "window",  "evening",    "captain",  "mother",
    "silence",   "country",   "road",    "answered",  "looked",  "thought",    "himself",  "herself",
    "never",     "again",     "through", "between",   "without", "against",    "nothing",  "towards",
    "presently", "gentleman", "perhaps", "certainly", "quietly", "remembered", "carriage",
};

// Paragraphs of a public-domain-style novel, in chapters, until `bytes` of text.
std::vector<FixtureChapter> makeChapters(qint64 bytes) {
    std::mt19937 rng(1851);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const int words = static_cast<int>(sizeof(kWords) / sizeof(kWords[0]));
    std::vector<FixtureChapter> chapters;
    qint64 size = 0;
    for (int chapter = 1; size < bytes; ++chapter) {
        FixtureChapter c;
        c.title = QStringLiteral("CHAPTER %1.").arg(chapter);
        for (int paragraph = 0; paragraph < 12 + pick(10) && size < bytes; ++paragraph) {
            std::string text;
            for (int sentence = 0; sentence < 3 + pick(6); ++sentence) {
                for (int w = 0, n = 6 + pick(16); w < n; ++w) {
                    std::string word = kWords[pick(words)];
                    if (w == 0) {
                        word[0] = static_cast<char>(std::toupper(word[0]));
                    }
                    text +=
                        (w ? " " : "") + word + (w == n - 1 ? (pick(5) ? "." : "?") : (pick(9) ? "" : ","));
                }
                text += ' ';
            }
            text.pop_back();
            size += static_cast<qint64>(text.size()) + 2;
            c.paragraphs.append(QString::fromStdString(text));
        }
        chapters.push_back(c);
    }
    return chapters;
}

// Plain-text edition: paragraphs hard-wrapped at 72 columns, blank lines between them.
QByteArray wrappedText(const std::vector<FixtureChapter>& chapters) {
    QByteArray book;
    for (const FixtureChapter& chapter : chapters) {
        book += chapter.title.toUtf8() + "\n\n";
        for (const QString& paragraph : chapter.paragraphs) {
            const std::string text = paragraph.toStdString();
            for (size_t at = 0; at < text.size();) {
                size_t end = std::min(text.size(), at + 72);
                if (end < text.size()) {
                    end = text.rfind(' ', end);
                }
                book += QByteArray::fromStdString(text.substr(at, end - at)) + "\n";
                at = end + 1;
            }
            book += "\n";
        }
    }
    return book;
}

// The book laid out on pages of 38 lines of 60 columns.
std::vector<QStringList> pdfPages(const std::vector<FixtureChapter>& chapters, int pageCount) {
    std::vector<QStringList> pages(1);
    for (const FixtureChapter& chapter : chapters) {
        for (const QString& paragraph : chapter.paragraphs) {
            const std::string text = paragraph.toStdString();
            for (size_t at = 0; at < text.size();) {
                size_t end = std::min(text.size(), at + 60);
                if (end < text.size()) {
                    end = text.rfind(' ', end);
                }
                if (pages.back().size() >= 38) {
                    if (static_cast<int>(pages.size()) == pageCount) {
                        return pages;
                    }
                    pages.emplace_back();
                }
                pages.back().append(QString::fromStdString(text.substr(at, end - at)));
                at = end + 1;
            }
        }
    }
    return pages;
}

QString writeFile(const TempHome& home, const QString& name, const QByteArray& bytes) {
    const QString file = QDir(QString::fromStdString(home.path())).filePath(name);
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", q2str(file).c_str());
        std::exit(1);
    }
    return file;
}

struct Run {
    double wallMs = 0;
    double longestStallMs = 0;
    size_t segments = 0;
};

// Records the longest gap between the ticks of a 1 ms timer on this thread while `work` runs; `work`
// starts the job and is handed the call that ends the wait.
double longestStallMs(const std::function<void(std::function<void()> done)>& start) {
    QEventLoop loop;
    QElapsedTimer clock;
    qint64 lastTick = 0;
    qint64 worstGap = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&]() {
        const qint64 now = clock.nsecsElapsed();
        worstGap = std::max(worstGap, now - lastTick);
        lastTick = now;
    });
    clock.start();
    tick.start();
    lastTick = clock.nsecsElapsed();
    start([&loop]() { loop.quit(); });
    loop.exec();
    return worstGap / 1e6;
}

Run importOnce(const QString& file, const QVariant& voice) {
    HomeModel model;
    QString path;
    QElapsedTimer clock;
    clock.start();
    Run run;
    run.longestStallMs = longestStallMs([&](std::function<void()> done) {
        QObject::connect(&model, &HomeModel::gotoProject, [&path, done](const QString& p) {
            path = p;
            done();
        });
        model.convertFiles({QUrl::fromLocalFile(file)}, voice, 1.0f);
    });
    run.wallMs = clock.nsecsElapsed() / 1e6;
    if (path.isEmpty()) {
        std::fprintf(stderr, "import failed\n");
        std::exit(1);
    }
    TTSProject project;
    project.open(q2str(path));
    project.db.segs([&](const ProjectSeg&) { ++run.segments; });
    return run;
}

// The same timer with nothing else to do: the machine's own scheduling noise.
double idleStallMs(int ms) {
    return longestStallMs([ms](std::function<void()> done) { QTimer::singleShot(ms, done); });
}

void importRuns(const char* label, const QString& file, qint64 bytes, const QVariant& voice, int runs) {
    std::printf("%s: %.2f MB\n", label, bytes / 1048576.0);
    std::vector<Run> results;
    for (int i = 0; i < runs; ++i) {
        results.push_back(importOnce(file, voice));
        const Run& r = results.back();
        std::printf("  run %d: %8.1f ms  %7zu segments  longest interface stall %6.2f ms\n", i + 1, r.wallMs,
                    r.segments, r.longestStallMs);
    }
    std::sort(results.begin(), results.end(), [](const Run& a, const Run& b) { return a.wallMs < b.wallMs; });
    double worstStall = 0;
    for (const Run& r : results) {
        worstStall = std::max(worstStall, r.longestStallMs);
    }
    const Run& median = results[results.size() / 2];
    std::printf(
        "  median %.1f ms; longest interface stall over all runs %.2f ms (idle timer alone: %.2f ms)\n",
        median.wallMs, worstStall, idleStallMs(static_cast<int>(median.wallMs)));
}

// Cancels each import once it is `at` of the way through and reports how long the model took to be idle.
void cancelLatency(const QString& file, const QVariant& voice, const char* label) {
    std::printf("Cancel of the %s import:", label);
    for (const double at : {0.2, 0.5, 0.8}) {
        HomeModel model;
        QElapsedTimer clock;
        QEventLoop loop;
        QObject::connect(&model, &HomeModel::importProgressChanged, [&]() {
            if (!clock.isValid() && model.importProgress() >= at) {
                clock.start();
                model.cancelImport();
            }
        });
        QObject::connect(&model, &HomeModel::isLoadingChanged, [&]() {
            if (!model.isLoading()) {
                loop.quit();
            }
        });
        model.convertFiles({QUrl::fromLocalFile(file)}, voice, 1.0f);
        loop.exec();
        std::printf("  at %.0f%%: %.1f ms", at * 100, clock.isValid() ? clock.nsecsElapsed() / 1e6 : -1.0);
    }
    std::printf("\n");
}

// Lists nested `depth` deep, repeated until `bytes`: the shape that made the old converter quadratic.
QByteArray nestedLists(int bytes) {
    QByteArray html = "<html><body>";
    int item = 0;
    while (html.size() < bytes) {
        for (int d = 0; d < 40; ++d) {
            html += "<ul><li>item " + QByteArray::number(item++) + " of the nested list";
        }
        for (int d = 0; d < 40; ++d) {
            html += "</li></ul>";
        }
    }
    return html + "</body></html>";
}

void htmlLinearity(int runs) {
    std::printf("HTML reader alone, nested lists (median of %d):\n", runs);
    double first = 0;
    for (const int kb : {72, 144, 288}) {
        const QByteArray html = nestedLists(kb * 1024);
        std::vector<double> times;
        size_t paragraphs = 0;
        for (int i = 0; i < runs; ++i) {
            QElapsedTimer clock;
            clock.start();
            const ReadResult r = readDocumentBytes(html, DocFormat::Html, ImportOptions{}, ReadControl{});
            times.push_back(clock.nsecsElapsed() / 1e6);
            paragraphs = static_cast<size_t>(r.doc.paragraphCount());
        }
        std::sort(times.begin(), times.end());
        const double ms = times[times.size() / 2];
        if (first == 0) {
            first = ms;
        }
        std::printf("  %3d KB: %7.1f ms  %6zu paragraphs  (x%.2f of 72 KB)\n", kb, ms, paragraphs,
                    ms / first);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    const double megabytes = argc > 1 ? std::atof(argv[1]) : 5.0;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const int pdfPageCount = argc > 3 ? std::max(1, std::atoi(argv[3])) : 300;
    TempHome home;
    LocalVoice voice; // creation stores the record only; no model is loaded
    voice.uid = "bench-voice";
    voice.name = "bench";
    const QVariant v = QVariant::fromValue(voice);
    const qint64 bytes = static_cast<qint64>(megabytes * 1024 * 1024);

    const QByteArray text = wrappedText(makeChapters(bytes));
    const QString textFile = writeFile(home, QStringLiteral("book.txt"), text);
    importRuns("plain-text book wrapped at 72 columns", textFile, text.size(), v, runs);
    cancelLatency(textFile, v, "wrapped text");

    // Random prose compresses about threefold; grow the text until the EPUB file has the size asked for.
    QByteArray epub;
    for (qint64 textBytes = bytes * 2; epub.size() < bytes; textBytes = textBytes * 5 / 4) {
        epub = makeEpub(QStringLiteral("Bench"), QStringLiteral("Author"), QStringLiteral("en"),
                        makeChapters(textBytes), false, tinyPng());
    }
    const QString epubFile = writeFile(home, QStringLiteral("book.epub"), epub);
    importRuns("EPUB", epubFile, epub.size(), v, runs);
    cancelLatency(epubFile, v, "EPUB");

    const QByteArray pdf = makePdf(QStringLiteral("Bench"), pdfPages(makeChapters(bytes), pdfPageCount));
    char label[64];
    std::snprintf(label, sizeof label, "PDF of %d pages", pdfPageCount);
    importRuns(label, writeFile(home, QStringLiteral("book.pdf"), pdf), pdf.size(), v, runs);

    htmlLinearity(runs);
    return 0;
}
