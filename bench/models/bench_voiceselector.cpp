// The longest stall of the GUI thread while the voice selector loads, sorts and filters the catalogue
// of the public Piper collection (2,617 speakers in one list), served over loopback in the catalogue
// protocol. A 1 ms timer records the gaps of the event loop; a list view like the catalogue tab's
// shows the rows unless --no-view is given (under xvfb-run it draws them; offscreen it only lays them out).
// With --screen the application's own catalogue tab (VoiceSelector_ServerTab.qml, as the voices page
// shows it) stands in for that list view.
//
// bench_voiceselector [--runs N] [--no-view | --screen] [--catalogue FILE]

#include "app/interfacesetup.h"
#include "common/jsonobject.h"
#include "common/myitemmodel.h"
#include "models/voiceselectormodel.h"
#include "tests/support/httpfixture.h"
#include "tests/support/test_environment.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickView>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

const char* const kColumns[] = {"uid",     "lang",       "eng",        "native",  "spk",
                                "name",    "user_name",  "sex",        "quality", "downloaded",
                                "clicked", "fav_amount", "fav_persons"};

// The catalogue's answers built from the collection index: one list per locale, and "all".
struct Catalogue {
    std::string langs;
    std::map<std::string, std::string> voices; // by language code
    int speakers = 0;
};

int qualityOf(const std::string& name) {
    static const std::map<std::string, int> levels{{"x_low", 0}, {"low", 1}, {"medium", 2}, {"high", 3}};
    const auto it = levels.find(name);
    return it == levels.end() ? 2 : it->second;
}

Catalogue buildCatalogue(const std::string& indexFile) {
    const JSONObject index = JSONObject::parseFile(indexFile);
    std::map<std::string, JSONObject> rowsByLang;
    std::map<std::string, std::pair<std::string, std::string>> langNames;
    JSONObject all = JSONObject::newArray();
    Catalogue c;
    for (const std::string& uid : index.keys()) {
        const JSONObject voice = index.get(uid);
        const JSONObject language = voice.get("language");
        const std::string code = language.get("code").asString();
        const std::string eng = language.get("name_english").asString();
        const std::string native = language.get("name_native").asString();
        langNames[code] = {eng, native};
        std::map<int, std::string> speakerNames;
        const JSONObject idMap = voice.get("speaker_id_map");
        for (const std::string& name : idMap.keys()) {
            speakerNames[idMap.get(name).asInt()] = name;
        }
        const int count = std::max(1, voice.get("num_speakers").asInt());
        for (int spk = 0; spk < count; ++spk) {
            JSONObject row = JSONObject::newArray();
            row.append(uid).append(code).append(eng).append(native).append(spk);
            row.append(voice.get("name").asString()).append(speakerNames[spk]);
            for (int value : {0, qualityOf(voice.get("quality").asString()), 0, 0, 0, 0}) {
                row.append(value);
            }
            if (rowsByLang.find(code) == rowsByLang.end()) {
                rowsByLang[code] = JSONObject::newArray();
            }
            rowsByLang[code].append(row);
            all.append(row);
            ++c.speakers;
        }
    }
    JSONObject cols = JSONObject::newArray();
    for (const char* name : kColumns) {
        cols.append(std::string(name));
    }
    auto table = [&cols](const JSONObject& rows) {
        return JSONObject::newObject().set("cols", cols).set("rows", rows).toString();
    };
    JSONObject langs = JSONObject::newArray();
    for (const auto& entry : langNames) {
        langs.append(JSONObject::newObject()
                         .set("lang", entry.first)
                         .set("name", entry.second.first)
                         .set("native", entry.second.second));
        c.voices[entry.first] = table(rowsByLang[entry.first]);
    }
    c.voices["all"] = table(all);
    c.langs = langs.toString();
    return c;
}

// CPU time of the calling thread, in ns: what the GUI thread itself spent, whoever else ran meanwhile.
qint64 threadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

struct Gaps {
    double wallMs = 0; // longest gap between two turns of the event loop
    double cpuMs = 0;  // the most CPU time the GUI thread spent within one gap
    double timeMs = 0; // from the call until done
};

// Gaps of the event loop: a 1 ms timer notes how long each turn took, in wall time and in the GUI
// thread's own CPU time (on a shared machine the two differ by the time other programs ran).
class StallProbe {
public:
    StallProbe() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            note();
            if (until_ && until_()) {
                loop_.quit();
            }
        });
        clock_.start();
        last_ = clock_.nsecsElapsed();
        lastCpu_ = threadCpuNs();
        timer_.start();
    }

    // Calls start, then runs the event loop until done holds; returns the longest gap in ms (start's
    // own time included) and the time taken.
    Gaps run(const std::function<void()>& start, const std::function<bool()>& done) {
        worst_ = 0;
        worstCpu_ = 0;
        last_ = clock_.nsecsElapsed();
        lastCpu_ = threadCpuNs();
        const qint64 begin = last_;
        if (start) {
            start();
        }
        until_ = done;
        if (!done()) {
            loop_.exec();
        }
        until_ = nullptr;
        note();
        return Gaps{worst_ / 1e6, worstCpu_ / 1e6, (clock_.nsecsElapsed() - begin) / 1e6};
    }

private:
    void note() {
        const qint64 now = clock_.nsecsElapsed();
        const qint64 cpu = threadCpuNs();
        worst_ = std::max(worst_, now - last_);
        worstCpu_ = std::max(worstCpu_, cpu - lastCpu_);
        last_ = now;
        lastCpu_ = cpu;
    }

    QElapsedTimer clock_;
    QTimer timer_;
    QEventLoop loop_;
    qint64 last_ = 0;
    qint64 worst_ = 0;
    qint64 lastCpu_ = 0;
    qint64 worstCpu_ = 0;
    std::function<bool()> until_;
};

struct Figure {
    std::vector<double> stalls;
    std::vector<double> work;
    std::vector<double> times;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Rows like the catalogue tab's: name and speaker, language, quality, size and two buttons' worth of text.
const char* const kListDocument = R"(
import QtQuick 2.15
ListView {
    width: 450; height: 450; clip: true
    model: voices
    delegate: Row {
        height: 40; spacing: 8
        Text { width: 135; text: name + " " + user_name; elide: Text.ElideRight; textFormat: Text.PlainText }
        Text { width: 90; text: language; elide: Text.ElideRight; textFormat: Text.PlainText }
        Text { width: 50; text: installed ? "Installed" : size_text }
        Text { width: 70; text: quality < 2 ? "low" : (quality === 2 ? "medium" : "high") }
        Text { text: "Play" }
        Text { text: "Install" }
    }
}
)";

} // namespace

int main(int argc, char** argv) {
    // Without a display (run it under xvfb-run to draw real pixels) the view still lays out its rows.
    if (qEnvironmentVariableIsSet("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    setHeadlessTestEnvironment();
    QGuiApplication app(argc, argv);
    int runs = 5;
    bool withView = true;
    bool screen = false;
    std::string indexFile = PARLONA_SOURCE_DIR "/tests/data/voice-index/voices.json";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--no-view") {
            withView = false;
        } else if (arg == "--screen") {
            screen = true;
        } else if (arg == "--catalogue" && i + 1 < argc) {
            indexFile = argv[++i];
        } else {
            std::fprintf(stderr,
                         "usage: bench_voiceselector [--runs N] [--no-view | --screen] [--catalogue FILE]\n");
            return 2;
        }
    }

    const Catalogue catalogue = buildCatalogue(indexFile);
    LoopbackHttpServer server;
    server.on("/langs.php", [&](HttpExchange& ex) { ex.body = catalogue.langs; });
    server.on("/voices.php", [&](HttpExchange& ex) {
        const auto it = catalogue.voices.find(ex.params["lang"]);
        ex.body = it == catalogue.voices.end() ? std::string("{}") : it->second;
    });
    if (catalogue.speakers == 0 || !server.start()) {
        std::fprintf(stderr, "no catalogue to serve (%s)\n", indexFile.c_str());
        return 1;
    }
    setenv("PARLONA_CATALOG_URL", server.url().c_str(), 1);

    withView = withView || screen;
    if (screen) {
        prepareInterfaceApplication(app);
    }
    VoiceSelectorModel model;
    QQuickView view;
    QQmlComponent list(view.engine());
    if (screen) {
        // The catalogue tab at the size the voices page gives it in the smallest window.
        prepareQmlEngine(*view.engine());
        list.loadUrl(QUrl(QStringLiteral("qrc:/qml/VoiceSelector_ServerTab.qml")));
        QObject* root = list.createWithInitialProperties(
            {{QStringLiteral("dmodel"), QVariant::fromValue<QObject*>(&model)}}, view.rootContext());
        if (!root) {
            std::fprintf(stderr, "%s\n", qPrintable(list.errorString()));
            return 1;
        }
        view.setContent(QUrl(), &list, root);
        view.resize(734, 560);
        view.show();
    } else if (withView) {
        view.rootContext()->setContextProperty(QStringLiteral("voices"), model.serverVoicesModel());
        list.setData(QByteArray(kListDocument), QUrl());
        QObject* root = list.create(view.rootContext());
        if (!root) {
            std::fprintf(stderr, "%s\n", qPrintable(list.errorString()));
            return 1;
        }
        view.setContent(QUrl(), &list, root);
        view.resize(450, 450);
        view.show();
    }
    StallProbe probe;
    QElapsedTimer idleClock;
    idleClock.start();
    probe.run(nullptr, [&] { return idleClock.elapsed() >= 1000; }); // the first frames
    idleClock.restart();
    const Gaps idle = probe.run(nullptr, [&] { return idleClock.elapsed() >= 1000; });

    std::map<std::string, Figure> figures;
    std::vector<std::string> order;
    auto measure = [&](const std::string& name, const std::function<void()>& start,
                       const std::function<bool()>& done) {
        if (figures.find(name) == figures.end()) {
            order.push_back(name);
        }
        const Gaps gaps = probe.run(start, done);
        figures[name].stalls.push_back(gaps.wallMs);
        figures[name].work.push_back(gaps.cpuMs);
        figures[name].times.push_back(gaps.timeMs);
        // Let the view draw what changed before the next step.
        QElapsedTimer settle;
        settle.start();
        probe.run(nullptr, [&] { return settle.elapsed() >= 100; });
    };
    const int total = catalogue.speakers;
    auto rows = [&] { return model.serverVoicesModel()->rowCount(); };
    auto listIdle = [&] { return !model.isLoadingServerLangs() && !model.isLoadingServerVoices(); };

    probe.run([&] { model.loadServerLangs(); }, [&] { return !model.isLoadingServerLangs(); });
    const std::pair<const char*, VoiceSelectorModel::Sort> sorts[] = {
        {"sort by name", VoiceSelectorModel::NameAsc},
        {"sort by name, descending", VoiceSelectorModel::NameDesc},
        {"sort by quality", VoiceSelectorModel::QualityAsc},
        {"sort by gender", VoiceSelectorModel::SexDesc},
        {"back to server order", VoiceSelectorModel::IdAsc},
    };
    // Model names, a speaker's name and a language's name: every field the search looks at.
    const std::pair<const char*, const char*> searches[] = {
        {"search \"libri\"", "libri"},
        {"search \"amy\"", "amy"},
        {"search a speaker \"p3922\"", "p3922"},
        {"search a language \"united states\"", "united states"},
        {"search cleared", ""}};
    for (int run = 0; run < runs; ++run) {
        measure(
            "load 2,617 speakers",
            [&] {
                model.setCurLang(QStringLiteral("all"));
                model.reloadServerVoices();
            },
            [&] { return listIdle() && rows() == total; });
        for (const auto& s : sorts) {
            measure(
                s.first, [&] { model.resortServerVoices(s.second); }, listIdle);
        }
        for (const auto& s : searches) {
            measure(
                s.first, [&] { model.searchServerVoice(QString::fromLatin1(s.second)); }, listIdle);
        }
        measure(
            "load en_US (1,870 speakers)",
            [&] {
                model.setCurLang(QStringLiteral("en_US"));
                model.reloadServerVoices();
            },
            listIdle);
    }

    std::printf("voice selector, %d speakers, %d runs, %s (%s, %s)\n", total, runs,
                screen     ? "with the catalogue tab"
                : withView ? "with a list view"
                           : "model only",
                qPrintable(QGuiApplication::platformName()), qgetenv("QT_QUICK_BACKEND").constData());
    std::printf("idle event loop over 1 s: longest gap %.2f ms, GUI-thread work %.2f ms\n", idle.wallMs,
                idle.cpuMs);
    std::printf("%-30s %12s %12s %12s %12s\n", "step", "longest gap", "median gap", "most work",
                "median time");
    double worst = 0;
    double worstWork = 0;
    for (const std::string& name : order) {
        const Figure& f = figures[name];
        const double longest = *std::max_element(f.stalls.begin(), f.stalls.end());
        const double work = *std::max_element(f.work.begin(), f.work.end());
        worst = std::max(worst, longest);
        worstWork = std::max(worstWork, work);
        std::printf("%-30s %9.2f ms %9.2f ms %9.2f ms %9.1f ms\n", name.c_str(), longest, median(f.stalls),
                    work, median(f.times));
    }
    std::printf("longest GUI-thread stall overall: %.2f ms (GUI-thread work within it at most %.2f ms)\n",
                worst, worstWork);
    if (screen) {
        const QObject* shown = view.rootObject()->property("list").value<QObject*>();
        std::printf("rows in the catalogue tab at the end: %d\n", shown->property("count").toInt());
    } else if (withView) {
        std::printf("rows in the list view at the end: %d\n", view.rootObject()->property("count").toInt());
    }
    return 0;
}
