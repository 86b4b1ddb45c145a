// Times the in-process audio export of a 10-minute project file against the ffmpeg program running
// the same command line, in the same run, and prints the ratio (below 1: ours is faster).
//   bench_export [minutes] [rounds]

#include "export/ttsexport.h"
#include "project/ttsproject.h"
#include "tests/support/testaudio.h"

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Speech-like test audio: a gliding tone with pauses, 22050 Hz mono 16-bit.
bool writeProjectWav(const std::string& path, int seconds) {
    // 22050 samples per second of mono audio, all zero until the loop fills them.
    std::vector<int16_t> samples(static_cast<size_t>(seconds) * 22050);
    double phase = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        const double t = i / 22050.0;
        // The last 0.6 s of every 3 s is silent, so a fifth of the audio is pause.
        const bool pause = std::fmod(t, 3.0) > 2.4;
        phase += 2 * M_PI * (180 + 60 * std::sin(t * 2.1)) / 22050.0;
        // Peaks stay within 9000 + 2000 = 11000, well inside the 16-bit range.
        const double v = pause ? 0 : 9000 * std::sin(phase) + 2000 * std::sin(3.1 * phase);
        samples[i] = static_cast<int16_t>(std::lround(v));
    }
    return writeTestWav(path, samples, 22050, 1);
}

double secondsOf(const std::function<bool()>& work, bool& ok) {
    const auto start = std::chrono::steady_clock::now();
    ok = work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string quoted(const std::string& s) {
    return "'" + s + "'";
}

} // namespace

int main(int argc, char** argv) {
    // Defaults are 10 minutes and 3 rounds; bad numbers become 1.
    const int minutes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    QTemporaryDir dir;
    TTSProject project;
    project.load(dir.filePath("project").toStdString());
    // The test audio goes to the project's own WAV path, the file both the export and ffmpeg
    // convert.
    const std::string source = project.wavPath().string();
    if (!writeProjectWav(source, minutes * 60)) {
        std::fprintf(stderr, "cannot write %s\n", source.c_str());
        return 1;
    }
    // Two segments and combine: the export converts the joined project file, as the editor does.
    std::vector<ProjectSeg> segs(2);
    segs[0].id = 1;
    segs[1].id = 2;
    const auto voiceOf = [](int) { return ProjectVoice(); };

    std::printf("%d-minute project file, best of %d rounds\n", minutes, rounds);
    std::printf("%-6s %12s %12s %8s\n", "format", "export (s)", "ffmpeg (s)", "ratio");
    for (const std::string ext : {".mp3", ".aac"}) {
        double ours = 1e9;
        double theirs = 1e9;
        for (int r = 0; r < rounds; ++r) {
            // A fresh context each round, so one round's result does not carry into the next.
            TTSExportContext ctx;
            bool ok = false;
            const double t1 = secondsOf(
                [&] {
                    tts_export(project, segs, voiceOf, dir.path().toStdString(), ext, true, false, ".txt",
                               false, ctx);
                    return ctx.ok;
                },
                ok);
            if (!ok) {
                std::fprintf(stderr, "export failed: %s\n", ctx.error.c_str());
                return 1;
            }
            const std::string target = dir.filePath(QString::fromStdString("cli" + ext)).toStdString();
            // ffmpeg converts the same source to stereo at 22050 Hz, with the encoder picked from
            // the target's extension.
            const std::string command = "ffmpeg -nostdin -loglevel error -vn -i " + quoted(source) +
                                        " -ac 2 -ar 22050 -y " + quoted(target);
            const double t2 = secondsOf([&] { return std::system(command.c_str()) == 0; }, ok);
            if (!ok) {
                std::fprintf(stderr, "ffmpeg failed: %s\n", command.c_str());
                return 1;
            }
            // Only the fastest round of each side counts toward the ratio.
            ours = std::min(ours, t1);
            theirs = std::min(theirs, t2);
        }
        // Skipping the first character drops the dot from the extension.
        std::printf("%-6s %12.3f %12.3f %8.3f\n", ext.c_str() + 1, ours, theirs, ours / theirs);
    }
    return 0;
}
