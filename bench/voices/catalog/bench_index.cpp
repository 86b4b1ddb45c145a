// Times what the voices page costs with the public collection: parsing the real index into records
// (goal: under 50 ms) and the longest stall of the interface thread while the largest language
// (en_US, 1,870 speakers) is fetched on a worker thread and shown in a list (goal: under 16 ms).
// Prints one line per figure; run by hand (bin/bench_voices_index).

#include "common/myitemmodel.h"
#include "common/threadutil.h"
#include "tests/support/eventloop.h"
#include "tests/support/httpfixture.h"
#include "tests/support/temphome.h"
#include "tests/support/test_environment.h"
#include "voices/piperindex.h"
#include "voices/servervoices.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// A catalogue list like the voices page's: one row per speaker with its name, uid, sex, quality
// stars and an install button.
const char* const kPage = R"(
import QtQuick 2.9
import QtQuick.Window 2.2
Window {
    width: 900; height: 640; visible: true
    ListView {
        anchors.fill: parent
        clip: true
        model: voicesModel
        delegate: Rectangle {
            width: ListView.view.width; height: 36
            color: index % 2 ? "#f4f4f4" : "white"
            Row {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 12
                Text { width: 220; text: name; elide: Text.ElideRight; textFormat: Text.PlainText }
                Text { width: 260; text: uid; elide: Text.ElideRight; textFormat: Text.PlainText }
                Text { width: 40; text: sex === 1 ? "M" : sex === 2 ? "F" : "--" }
                Row {
                    spacing: 2
                    Repeater {
                        model: 4
                        Rectangle { width: 10; height: 10; radius: 5; color: index <= quality ? "gold" : "#ccc" }
                    }
                }
                Rectangle {
                    width: 80; height: 26; radius: 4; color: "#3a7"
                    Text { anchors.centerIn: parent; text: "Install"; color: "white" }
                }
            }
        }
    }
}
)";

// Reads the whole file byte for byte into one string. A path that cannot be opened yields an empty
// string, which the benches below then parse and serve unchanged.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Takes the samples by value, so sorting leaves the caller's vector in order of arrival. For an
// even count it returns the upper middle element: 30 parse samples give index 15, the sixteenth
// smallest, and 10 stalls give the sixth smallest. The vector must not be empty.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Parses the same text 30 times, each into a fresh PiperIndex so that no run builds on an earlier
// result. Only the parse itself is timed; the speakers are counted after the timer is read. Parse
// errors left in `err` are not checked.
void benchParse(const std::string& text) {
    std::vector<double> ms;
    size_t speakers = 0;
    for (int i = 0; i < 30; ++i) {
        QElapsedTimer t;
        t.start();
        PiperIndex index;
        std::string err;
        parsePiperIndex(text, index, err);
        // nsecsElapsed is in nanoseconds, so dividing by 1e6 gives milliseconds as a double:
        // 12,345,678 ns prints as 12.3 ms.
        ms.push_back(t.nsecsElapsed() / 1e6);
        // Reset on each pass so the printed count is that of the final parse, not a sum over all
        // 30.
        speakers = 0;
        for (const auto& lang : index.voices) {
            speakers += lang.second.size();
        }
    }
    // text.size() / 1024 is integer division, so an index of 1,500 bytes is shown as 1 kB.
    std::printf("parse the index (%zu kB, %zu speakers): median %.1f ms, min %.1f ms, max %.1f ms\n",
                text.size() / 1024, speakers, median(ms), *std::min_element(ms.begin(), ms.end()),
                *std::max_element(ms.begin(), ms.end()));
}

} // namespace

int main(int argc, char** argv) {
    setHeadlessTestEnvironment();
    QGuiApplication app(argc, argv);
    TempHome home;
    // PARLONA_SOURCE_DIR is a string literal, joined to the relative path at compile time.
    const std::string text = readFile(PARLONA_SOURCE_DIR "/tests/data/voice-index/voices.json");
    benchParse(text);

    LoopbackHttpServer server;
    // Every request for /voices.json is answered with the file read above. The handler holds
    // `text` by reference, which stays valid because both `text` and the server live until main
    // returns.
    server.on("/voices.json", [&text](HttpExchange& ex) { ex.body = text; });
    if (!server.start()) {
        std::fprintf(stderr, "no loopback server\n");
        return 1;
    }
    // Points the index URL at the loopback server and drops the catalog URL, so the fetch timed
    // below reads the served file over loopback.
    unsetenv("PARLONA_CATALOG_URL");
    setenv("PARLONA_VOICES_INDEX_URL", server.url().c_str(), 1);
    QElapsedTimer first;
    first.start();
    std::vector<ServerVoiceLang> langs;
    std::string err;
    if (!serverVoiceLangs(langs, err)) {
        std::fprintf(stderr, "languages: %s\n", err.c_str());
        return 1;
    }
    std::printf("first language list of a start (fetch over loopback, parse, save): %.1f ms\n",
                first.nsecsElapsed() / 1e6);

    // The model's side: rows live on the interface thread, the list adapter reads them from there.
    std::vector<ServerVoice> shown;
    // The model holds no rows of its own: rowCounter and valueProvider read `shown` on each call.
    // So `shown` may only be replaced on the interface thread, followed by updateReset, as the
    // posted install below does.
    MyItemModel model;
    // These role names are what the QML delegate binds to (name, uid, sex, quality). "voice" hands
    // out the whole record.
    model.roles = QStringList{QStringLiteral("uid"),     QStringLiteral("spk"), QStringLiteral("name"),
                              QStringLiteral("quality"), QStringLiteral("sex"), QStringLiteral("voice")};
    model.rowCounter = [&shown] { return static_cast<int>(shown.size()); };
    // The column argument is ignored. Any role not matched below falls through to the whole
    // ServerVoice wrapped in a QVariant.
    model.valueProvider = [&shown](int row, int, const QString& role) -> QVariant {
        const ServerVoice& v = shown[static_cast<size_t>(row)];
        if (role == QLatin1String("uid")) {
            return QString::fromStdString(v.uid);
        }
        if (role == QLatin1String("spk")) {
            return v.spk;
        }
        if (role == QLatin1String("name")) {
            return QString::fromStdString(v.name);
        }
        if (role == QLatin1String("quality")) {
            return v.quality;
        }
        if (role == QLatin1String("sex")) {
            return v.sex;
        }
        return QVariant::fromValue(v);
    };
    QQmlApplicationEngine engine;
    // Registered before loadData, so the ListView's `model: voicesModel` binding finds the model
    // when it is first evaluated.
    engine.rootContext()->setContextProperty(QStringLiteral("voicesModel"), &model);
    engine.loadData(QByteArray(kPage));
    // The page's root item is a Window, so the first root object casts to QQuickWindow. If the
    // page fails to load, rootObjects is empty and value(0) gives null.
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
    if (!window) {
        std::fprintf(stderr, "the page did not load\n");
        return 1;
    }
    int frames = 0;
    // Counts swapped frames. Waiting for the first one puts the list on screen before any trial
    // starts, so no trial's figures include the first render.
    QObject::connect(window, &QQuickWindow::frameSwapped, [&frames] { ++frames; });
    waitUntil([&frames] { return frames > 0; });

    // The worker fetches off the interface thread, and `post` sends the install back to
    // app.thread(). This is the same split that keeps the rows on the interface thread.
    QueueThread worker;
    PostToThreadHandler post;
    std::vector<double> stalls;
    std::vector<double> completions;
    for (int trial = 0; trial < 10; ++trial) {
        // Alternate with a one-row language so that every trial replaces the whole list.
        for (const char* lang : {"cy_GB", "en_US"}) {
            // A 1 ms timer measures the gaps between its firings. The largest gap is the longest
            // time the interface thread's event loop could not run: ticks at 0, 1, 2 and 19 ms
            // give a worst gap of 17 ms.
            QElapsedTimer clock;
            clock.start();
            qint64 last = clock.nsecsElapsed();
            qint64 worst = 0;
            QTimer tick;
            tick.setInterval(1);
            QObject::connect(&tick, &QTimer::timeout, [&] {
                const qint64 now = clock.nsecsElapsed();
                worst = std::max(worst, now - last);
                last = now;
            });
            tick.start();
            bool installed = false;
            double completionMs = 0;
            const int framesBefore = frames;
            // `lang` is copied, because the loop variable moves on. Everything else is captured by
            // reference, which is valid because this scope waits in waitUntil until the install
            // has run.
            worker.run([&, lang] {
                // The shared_ptr carries the rows from the worker into the posted lambda, which
                // holds its own copy of the pointer. A failed fetch is not checked, so its rows
                // are installed as they are.
                auto fresh = std::make_shared<std::vector<ServerVoice>>();
                std::string fetchErr;
                serverVoices(lang, *fresh, fetchErr);
                post.postToThread(
                    [&, fresh] {
                        QElapsedTimer t;
                        t.start();
                        // completionMs covers only the move of the rows and the model reset, not
                        // the fetch.
                        shown = std::move(*fresh);
                        model.updateReset();
                        completionMs = t.nsecsElapsed() / 1e6;
                        installed = true;
                    },
                    app.thread());
            });
            // Shown: the frame after the new rows went in has been drawn.
            int framesAtInstall = -1;
            // Remembers the frame count seen at the first check after the install. The trial ends
            // once a later frame has been swapped: if `frames` was 40 at the install, it waits for
            // 41.
            waitUntil(
                [&] {
                    if (installed && framesAtInstall < 0) {
                        framesAtInstall = frames;
                    }
                    return installed && frames > std::max(framesAtInstall, framesBefore);
                },
                10000);
            // `tick` keeps running during this pause, and `worst` is read only afterwards, so a
            // stall just after the new frame still counts.
            spinFor(20);
            // Only en_US trials are recorded. The cy_GB passes just reset the list to one row, so
            // that each en_US install replaces the whole list.
            if (std::string(lang) == "en_US") {
                stalls.push_back(worst / 1e6);
                completions.push_back(completionMs);
            }
        }
    }
    // `shown` still holds the en_US rows here, since en_US is the last language of the last trial.
    std::printf("en_US (%zu rows) shown: longest interface-thread stall median %.1f ms, max %.1f ms; "
                "installing the rows and resetting the list %.2f ms\n",
                shown.size(), median(stalls), *std::max_element(stalls.begin(), stalls.end()),
                median(completions));
    worker.quit();
    worker.wait();
    return 0;
}
