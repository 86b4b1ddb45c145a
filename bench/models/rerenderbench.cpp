// Editing one sentence of a ten-sentence segment: the time from the preview request to the segment's
// new audio (converted, joined, playing), against the engine's own time for that one sentence with the
// voice already loaded, in this process. Also the first conversion of all ten sentences.
//
//   bench_projectmodel_rerender [edits=5]
//
// The realistic benchmark voice speaks; the workers are warm after the first conversion, as they are
// for a user who edits right after listening.

#include "bench/models/benchsupport.h"
#include "models/projectmodel.h"
#include "tests/support/eventloop.h"
#include "tests/support/temphome.h"
#include "tts/engine/piperhelper.h"
#include "tts/ttsconverter.h"
#include "voices/localvoices.h"

#include <QAbstractItemModel>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

const char* const kSentences[] = {
    "The morning train left the station a few minutes late.",
    "She opened the window and listened to the rain on the roof.",
    "Every chapter of the report ends with a short summary.",
    "Please remember to switch off the lights before you leave.",
    "The museum is open every day except on public holidays.",
    "A light wind moved the tops of the trees along the river.",
    "He wrote the address on the back of an old envelope.",
    "Nobody expected the meeting to last the whole afternoon.",
    "The bakery on the corner sells bread until seven.",
    "They walked home slowly, talking about the film.",
};
// Sentence index and its new wording.
const std::pair<int, const char*> kEdits[] = {
    {0, "The night train left the station a few minutes early."},
    {2, "Every chapter of the long report ends with a summary."},
    {8, "The bakery on the corner sells fresh bread until eight."},
    {6, "He wrote the new address on the back of the envelope."},
    {5, "A cold wind moved the tops of the trees along the river."},
};

std::string joined(const std::vector<std::string>& sentences) {
    std::string text;
    for (const std::string& s : sentences) {
        text += (text.empty() ? "" : " ") + s;
    }
    return text;
}

// Preview request to playback start of segment row 0, in ms; -1 when it never played.
double previewMs(ProjectModel& model, int segId) {
    QElapsedTimer timer;
    timer.start();
    model.previewSeg(0);
    if (!waitUntil([&]() { return model.previewingSegId() == segId; }, 600000)) {
        return -1;
    }
    const double ms = msSince(timer);
    model.stopPreview();
    waitUntil([&]() { return model.previewingSegId() == 0; }, 10000);
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (!qEnvironmentVariableIsSet("SDL_AUDIODRIVER")) {
        qputenv("SDL_AUDIODRIVER", "dummy");
    }
    const int edits = argc > 1 ? std::max(1, std::min(5, std::atoi(argv[1]))) : 5;
    TempHome home;
    LocalVoice voice;
    if (!makeBenchVoice("bench", true, voice)) {
        return 1;
    }
    std::vector<std::string> sentences(std::begin(kSentences), std::end(kSentences));
    const std::string folder = makeBenchProject("rerender", voice, {joined(sentences)});
    if (folder.empty()) {
        return 1;
    }
    ProjectModel model;
    openBenchModel(model, folder, 30000);
    QAbstractItemModel* rows = model.segsItemModel();
    const int segId = rows->data(rows->index(0, 0), rows->roleNames().key("segid", -1)).toInt();
    spinFor(1100); // audio of the second in which a segment was made counts as stale
    const double firstMs = previewMs(model, segId);

    // The engine alone, voice loaded once, for each edited sentence.
    PiperHelper engine;
    tts_convert_with(engine, 1, voice, 1.0f, {kSentences[0]}, home.path() + "/warm.wav",
                     [](bool, const std::string&, double) {});
    std::vector<double> ratios;
    std::printf("%-58s %10s %10s %6s\n", "edited sentence", "to audio", "engine", "ratio");
    std::printf("%-58s %8.0f ms\n", "first conversion, all ten sentences", firstMs);
    for (int e = 0; e < edits; ++e) {
        const std::string edit = kEdits[e].second;
        sentences[static_cast<size_t>(kEdits[e].first)] = edit;
        const QString text = QString::fromStdString(joined(sentences));
        model.segTextChanged(0, text.size(), text);
        spinFor(1700); // stored after 500 ms, and a new second for the staleness test
        const double toAudio = previewMs(model, segId);

        QElapsedTimer timer;
        timer.start();
        tts_convert_with(engine, 1, voice, 1.0f, {edit}, home.path() + "/one.wav",
                         [](bool, const std::string&, double) {});
        const double engineMs = msSince(timer);
        ratios.push_back(toAudio / engineMs);
        std::printf("%-58s %7.0f ms %7.0f ms %6.2f\n", edit.c_str(), toAudio, engineMs, toAudio / engineMs);
    }
    std::printf("median ratio (time to the segment's new audio / engine time for the sentence): %.2f\n",
                median(ratios));
    model.close();
    waitUntil([&]() { return !model.isClosing(); }, 60000);
    return 0;
}
