// A one-hour project through the editor model: the time from pressing play-all to sound (the first
// segment file read into the playback stream and the start of the output), and its export
// as one MP3 against the ffmpeg program converting the joined WAV with the same options.
//
//   bench_projectmodel_hour [minutes=60] [segments=600]
//
// Sound is detected in the output of SDL's disk audio driver: the first non-silent sample it writes.

#include "bench/models/benchsupport.h"
#include "common/messageboxcontext.h"
#include "models/projectmodel.h"
#include "tests/support/eventloop.h"
#include "tests/support/temphome.h"
#include "tests/support/test_environment.h"
#include "tests/support/testaudio.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QUrl>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const double minutes = argc > 1 ? std::atof(argv[1]) : 60;
    const int segments = argc > 2 ? std::max(1, std::atoi(argv[2])) : 600;
    TempHome home;
    const std::string soundFile = useDiskAudio(home.path());
    setHeadlessTestEnvironment();
    QGuiApplication app(argc, argv);
    LocalVoice voice;
    if (!makeBenchVoice("voice", false, voice)) {
        return 1;
    }
    const std::string folder = makeBenchProject("hour", voice, std::vector<std::string>(segments, "Words."));
    if (folder.empty() || !giveCurrentAudio(folder, minutes * 60 / segments)) {
        std::fprintf(stderr, "cannot make the project audio\n");
        return 1;
    }
    QStringList boxes;
    QObject::connect(MessageBoxContext::global(), &MessageBoxContext::msgbox,
                     [&](const QVariantMap& box) { boxes << box.value(QStringLiteral("msg")).toString(); });

    ProjectModel model;
    model.open(QString::fromStdString(folder));
    waitUntil([&]() { return model.isOpened(); }, 30000);
    StallMeter meter;

    // Play-all: press to sound, the first time (the audio device opens) and again.
    double soundMs[2] = {-1, -1};
    double playStall[2] = {0, 0};
    double playBusy[2] = {0, 0};
    for (int round = 0; round < 2; ++round) {
        meter.reset();
        {
            QFile::resize(QString::fromStdString(soundFile), 0);
            SoundWatch watch(soundFile);
            const auto pressed = std::chrono::steady_clock::now();
            model.playAll();
            waitUntil([&]() { return watch.heard(); }, 120000);
            if (watch.heard()) {
                soundMs[round] = msBetween(pressed, watch.when());
            }
        }
        playStall[round] = meter.worstMs();
        playBusy[round] = meter.worstBusyMs();
        model.stopPlayingAll();
        spinFor(500);
    }

    // Export as one MP3, from pressing Save to the result.
    const QString exportDir = QString::fromStdString(home.path() + "/exports");
    QDir().mkpath(exportDir);
    meter.reset();
    QElapsedTimer exporting;
    exporting.start();
    model.exportSegs({{QStringLiteral("seg_id"), 0},
                      {QStringLiteral("save_url"), QUrl::fromLocalFile(exportDir).toString()},
                      {QStringLiteral("audio_type"), QStringLiteral("MP3")},
                      {QStringLiteral("audio_merge"), 1},
                      {QStringLiteral("with_text"), false}});
    waitUntil([&]() { return !boxes.isEmpty(); }, 3600 * 1000);
    const double exportMs = msSince(exporting);
    const double exportStall = meter.worstMs();
    const double exportBusy = meter.worstBusyMs();

    QElapsedTimer program;
    program.start();
    // The export joined the whole project into the project audio file.
    const bool programOk = convertWithFfmpeg(folder + "/audio/audio.wav", home.path() + "/ffmpeg.mp3",
                                             {"-vn", "-ac", "2", "-ar", "22050"});
    const double programMs = msSince(program);

    std::printf("%.0f minutes in %d segments\n", minutes, segments);
    std::printf(
        "play-all, press to sound (join, decode, start): %.0f ms, longest GUI stall %.1f ms (busy %.1f ms); "
        "again: %.0f ms, %.1f ms (%.1f ms)\n",
        soundMs[0], playStall[0], playBusy[0], soundMs[1], playStall[1], playBusy[1]);
    std::printf("export as one MP3 (join, encode): %.2f s [%s]; longest GUI stall %.1f ms (busy %.1f ms)\n",
                exportMs / 1000, boxes.value(0).toStdString().c_str(), exportStall, exportBusy);
    std::printf("ffmpeg program on the joined WAV: %.2f s%s; ratio %.2f\n", programMs / 1000,
                programOk ? "" : " (FAILED)", exportMs / programMs);
    model.close();
    waitUntil([&]() { return !model.isClosing(); }, 60000);
    return soundMs[0] >= 0 && soundMs[1] >= 0 && programOk ? 0 : 1;
}
