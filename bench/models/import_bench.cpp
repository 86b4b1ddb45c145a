// Figures for the File Converter: a generated plain-text book imported into a new project through
// HomeModel, as the home page does it. Reports the wall time from the call to the navigation, the
// segments stored per second, and the longest stall of the interface thread meanwhile (a 1 ms timer
// records how late each of its ticks comes). Run by hand: bench_models_import [megabytes=5] [runs=3].

#include "common/q2str.h"
#include "models/homemodel.h"
#include "models/textimport.h"
#include "project/ttsproject.h"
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

// A public-domain-style novel: chapters of paragraphs hard-wrapped at 72 columns, blank lines between
// paragraphs, as plain-text editions of old books are laid out.
QByteArray makeBook(qint64 bytes, bool wrapped, size_t& lines) {
    std::mt19937 rng(1851);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const int words = static_cast<int>(sizeof(kWords) / sizeof(kWords[0]));
    QByteArray book;
    lines = 0;
    for (int chapter = 1; book.size() < bytes; ++chapter) {
        book += "CHAPTER " + QByteArray::number(chapter) + ".\n\n";
        ++lines;
        for (int paragraph = 0; paragraph < 12 + pick(10) && book.size() < bytes; ++paragraph) {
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
            if (!wrapped) {
                book += QByteArray::fromStdString(text) + "\n\n";
                ++lines;
                continue;
            }
            for (size_t at = 0; at < text.size();) {
                size_t end = std::min(text.size(), at + 72);
                if (end < text.size()) {
                    end = text.rfind(' ', end);
                }
                book += QByteArray::fromStdString(text.substr(at, end - at)) + "\n";
                ++lines;
                at = end + 1;
            }
            book += "\n";
        }
    }
    return book;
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

// Storing the decoded text in a fresh project, without the model around it.
double storeOnceMs(const QString& text, const LocalVoice& voice, const std::string& folder) {
    TTSProject project;
    ProjectVoice v;
    v.uid = voice.uid;
    if (!project.create(folder, "store", v, 1.0f)) {
        std::fprintf(stderr, "%s\n", project.lastError().c_str());
        std::exit(1);
    }
    QElapsedTimer clock;
    clock.start();
    std::vector<ProjectSeg> segs;
    project.db.updateAndSplitSeg(ProjectSeg(), q2str(text), segs);
    return clock.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    const double megabytes = argc > 1 ? std::atof(argv[1]) : 5.0;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    TempHome home;
    LocalVoice voice; // creation stores the record only; no model is loaded
    voice.uid = "bench-voice";
    voice.name = "bench";

    for (const bool wrapped : {true, false}) {
        size_t lines = 0;
        const QByteArray book = makeBook(static_cast<qint64>(megabytes * 1024 * 1024), wrapped, lines);
        const QString file = QDir(QString::fromStdString(home.path())).filePath(QStringLiteral("book.txt"));
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(book) != book.size()) {
            std::fprintf(stderr, "cannot write %s\n", q2str(file).c_str());
            return 1;
        }
        out.close();

        QElapsedTimer decode;
        decode.start();
        const TextImportResult read = readImportFile(file);
        const double decodeMs = decode.nsecsElapsed() / 1e6;

        const double storeMs =
            storeOnceMs(read.text, voice, home.path() + (wrapped ? "/store-wrapped" : "/store-paragraphs"));
        std::printf("%s: %.2f MB, %zu non-blank lines (alone: read and decode %.1f ms, store %.1f ms)\n",
                    wrapped ? "book wrapped at 72 columns" : "book with one paragraph per line",
                    book.size() / 1048576.0, lines, decodeMs, storeMs);
        std::vector<Run> results;
        for (int i = 0; i < runs; ++i) {
            results.push_back(importOnce(file, QVariant::fromValue(voice)));
            const Run& r = results.back();
            std::printf(
                "  run %d: %8.1f ms  %7zu segments  %9.0f segments/s  longest interface stall %6.2f ms\n",
                i + 1, r.wallMs, r.segments, r.segments / (r.wallMs / 1000.0), r.longestStallMs);
        }
        std::sort(results.begin(), results.end(),
                  [](const Run& a, const Run& b) { return a.wallMs < b.wallMs; });
        const Run& median = results[results.size() / 2];
        double worstStall = 0;
        for (const Run& r : results) {
            worstStall = std::max(worstStall, r.longestStallMs);
        }
        std::printf("  median %.1f ms, %.0f segments/s; longest interface stall over all runs %.2f ms%s\n",
                    median.wallMs, median.segments / (median.wallMs / 1000.0), worstStall,
                    read.error == TextImportError::None ? "" : " (decode failed)");
        std::printf("  the same timer on an idle interface thread for as long: longest gap %.2f ms\n",
                    idleStallMs(static_cast<int>(median.wallMs)));
    }
    return 0;
}
