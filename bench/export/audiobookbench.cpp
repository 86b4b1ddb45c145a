// The audiobook export measured three ways, in one run:
//  1. speed: M4B with chapter marks of an N-minute project of 20 chapters, against the ffmpeg program
//     making the same M4B from the joined WAV and an FFMETADATA chapter file (ratio below 1: ours is
//     faster);
//  2. loudness: each target's result measured by ffmpeg's ebur128 filter (integrated loudness and
//     true peak), for a project whose two voices were recorded 12 dB apart;
//  3. cues: every SRT cue against the first non-silent sample of its sentence in the exported audio.
//   bench_audiobook [minutes=60] [rounds=1]

#include "export/audiobookexport.h"
#include "project/sentencelengths.h"
#include "project/ttsproject.h"
#include "tests/support/testaudio.h"

#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Sample rate of every generated WAV; it also turns sample counts into seconds and milliseconds
// for the chapter metadata, the sound onsets and the printed length.
constexpr int kRate = 22050;
// makeProject splits the target length evenly over this many chapters, and each chapter opens with
// a one-sentence title segment.
constexpr int kChapters = 20;
constexpr int kLeadIn = 441; // 20 ms before each sentence's sound, as synthesised sentences start

// A sentence of speech-like sound: a gliding voiced tone with syllable-rate swells.
std::vector<int16_t> sentence(int samples, double amplitude, unsigned seed) {
    // The vector starts as zeros, and the loop writes only from kLeadIn to samples - kLeadIn, so
    // each sentence is silent for 441 samples at both ends; a 2 s title of 44100 samples sounds
    // only on samples 441 to 43658.
    std::vector<int16_t> out(static_cast<size_t>(samples), 0);
    double phase = 0;
    for (int i = kLeadIn; i < samples - kLeadIn; ++i) {
        const double t = static_cast<double>(i) / kRate;
        // The phase adds up an instantaneous frequency gliding between 100 and 180 Hz; the seed
        // shifts the glide, so neighbouring sentences do not sound alike.
        phase += 2 * M_PI * (140 + 40 * std::sin(t * 1.7 + seed)) / kRate;
        // The syllable envelope runs from 0.35 to 1.0, so the voice never falls to silence inside
        // a sentence, and the onset count below finds one start per sentence.
        const double syllable = 0.35 + 0.65 * std::pow(std::fabs(std::sin(t * M_PI * 4.3 + seed)), 3);
        // A short plosive at the start of some syllables: the peaks a limiter has to catch.
        const double plosive = std::fmod(t * 2.15 + seed * 0.1, 1.0) < 0.004 ? 2.6 : 1.0;
        // Fundamental plus second and third harmonics, scaled by 1/1.6 below; amplitude 0.25 puts
        // the quiet voice 20·log10(0.25) ≈ -12 dB below the loud one.
        const double v =
            plosive * (std::sin(phase) + 0.5 * std::sin(2 * phase) + 0.3 * std::sin(3 * phase + 0.4));
        out[static_cast<size_t>(i)] =
            static_cast<int16_t>(std::lround(amplitude * 14000 * syllable * v / 1.6));
    }
    return out;
}

// The segments in export order, and how many sentences they hold in all; the cue check compares
// its counts against this.
struct BenchProject {
    std::vector<ProjectSeg> segs;
    size_t sentences = 0;
};

// 20 chapters, each a spoken title and paragraphs of 4 to 7 sentences; odd paragraphs in a second voice
// 12 dB quieter.
bool makeProject(TTSProject& project, int minutes, BenchProject& out) {
    // For 60 minutes this is 60·60·22050 = 79,380,000 samples, or 3,969,000 samples (3 minutes)
    // per chapter; pauses are not counted.
    const int64_t target = static_cast<int64_t>(minutes) * 60 * kRate;
    const int64_t perChapter = target / kChapters;
    int id = 0;
    unsigned seed = 1;
    for (int c = 0; c < kChapters; ++c) {
        int64_t made = 0;
        bool title = true;
        int paragraph = 0;
        // Whole segments are added until the chapter reaches its share, so each chapter runs a
        // little over perChapter.
        while (made < perChapter) {
            ProjectSeg seg;
            seg.id = ++id;
            // Titles have one sentence; paragraph counts cycle by index (1 → 5, 2 → 6, 3 → 7, 4 →
            // 4), since the title used index 0.
            const int count = title ? 1 : 4 + paragraph % 4;
            // Odd paragraph indices take the quiet voice, so the first body paragraph after each
            // title is the quiet one.
            const bool quiet = !title && paragraph % 2 == 1;
            // voiceOf in main returns a default ProjectVoice for every id, so the two voices
            // differ only in recorded level.
            seg.voice_id = quiet ? 1 : 0;
            std::vector<int16_t> audio;
            std::vector<int64_t> lengths;
            for (int s = 0; s < count; ++s) {
                // Body sentences last (25 + seed·7 mod 30)/10 seconds, 2.5 to 5.4 s; for seed 3
                // that is 22050·46/10 = 101430 samples (4.6 s).
                const int length = title ? 2 * kRate : kRate * (25 + static_cast<int>(seed * 7 % 30)) / 10;
                // Incrementing the seed gives each sentence its own glide, swell pattern and
                // length.
                const std::vector<int16_t> part = sentence(length, quiet ? 0.25 : 1.0, seed++);
                audio.insert(audio.end(), part.begin(), part.end());
                // One length per sentence, in order, saved next to the segment's WAV by
                // writeSentenceLengths.
                lengths.push_back(length);
                // Body sentences end in ". ", so splitSentences yields exactly count pieces; the
                // title has no ". " and stays a single sentence.
                seg.text += title ? "Chapter " + std::to_string(c + 1)
                                  : "Sentence " + std::to_string(s + 1) + " of paragraph " +
                                        std::to_string(id) + ". ";
            }
            if (title) {
                seg.chapter = true;
                seg.chapterTitle = "Chapter " + std::to_string(c + 1);
            }
            std::string error;
            // A failure writing either the WAV or the lengths abandons the whole project.
            if (!writeTestWav(project.segWav(seg.id).string(), audio, kRate, 1) ||
                !writeSentenceLengths(project.segSentenceLengths(seg.id), lengths, error)) {
                return false;
            }
            // made counts generated samples only, not the pauses the export inserts.
            made += static_cast<int64_t>(audio.size());
            out.sentences += static_cast<size_t>(count);
            out.segs.push_back(seg);
            title = false;
            ++paragraph;
        }
    }
    return true;
}

// Cuts after each ". " and keeps it with the sentence; trailing text without one becomes the last
// piece, and empty text gives no sentences ("A. B. " → "A. ", "B. ").
std::vector<std::string> splitSentences(const std::string& text) {
    std::vector<std::string> out;
    size_t from = 0;
    while (from < text.size()) {
        const size_t dot = text.find(". ", from);
        const size_t end = dot == std::string::npos ? text.size() : dot + 2;
        out.push_back(text.substr(from, end - from));
        from = end;
    }
    return out;
}

// Processor time of this process and of its finished children, in seconds.
double cpuSeconds(int who) {
    // getrusage adds user and system time; RUSAGE_SELF covers all threads of this process, and
    // RUSAGE_CHILDREN covers only children already waited for, as those run through system() and
    // pclose() are.
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Wall time by the steady clock, so clock adjustments do not skew it; work's success is handed
// back through ok.
double secondsOf(const std::function<bool()>& work, bool& ok) {
    const auto start = std::chrono::steady_clock::now();
    ok = work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Single quotes so the temporary paths pass through the shell as one word each.
std::string quoted(const std::string& s) {
    return "'" + s + "'";
}

// Collects everything the command writes to standard output; the exit status is ignored, and a
// failed popen gives an empty string.
std::string commandOutput(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
            out.append(buffer, n);
        }
        pclose(pipe);
    }
    return out;
}

// The whole file as bytes; a file that cannot be opened gives an empty string.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Skips a 44-byte header and reads the rest as native 16-bit samples; a file of 44 bytes or less
// gives no samples, and an odd last byte is dropped.
std::vector<int16_t> readWav(const std::string& path) {
    const std::string bytes = readText(path);
    std::vector<int16_t> samples(bytes.size() > 44 ? (bytes.size() - 44) / 2 : 0);
    std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
    return samples;
}

} // namespace

int main(int argc, char** argv) {
    // Missing or non-numeric arguments give 60 minutes and 1 round; atoi's 0 for bad input is
    // raised to 1.
    const int minutes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    QTemporaryDir dir;
    TTSProject project;
    project.load(dir.filePath("project").toStdString());
    BenchProject book;
    if (!makeProject(project, minutes, book)) {
        std::fprintf(stderr, "cannot write the project\n");
        return 1;
    }
    const std::string out = dir.filePath("out").toStdString();
    // The exports write into this directory, so it must exist before the first export.
    std::system(("mkdir -p " + quoted(out)).c_str());
    const auto voiceOf = [](int) { return ProjectVoice(); };
    AudiobookOptions options;
    options.tags.title = options.tags.album = "Bench Book";
    options.tags.artist = "Bench";

    // The reference's input: the same audio with the same pauses, joined, and its chapters.
    TTSExportContext ctx;
    AudiobookResult joined;
    // A first WAV export supplies the joined audio the ffmpeg reference starts from; joined
    // receives its length in seconds.
    options.audioExt = ".wav";
    tts_export_audiobook(project, book.segs, voiceOf, splitSentences, out, options, nullptr, ctx, &joined);
    if (!ctx.ok) {
        std::fprintf(stderr, "export failed: %s\n", ctx.error.c_str());
        return 1;
    }
    const std::string wav = out + "/joined.wav";
    // Renamed so that the later WAV exports, which write audio.wav again, do not replace the
    // reference's input.
    std::rename((out + "/audio.wav").c_str(), wav.c_str());
    AudioTimeline timeline;
    std::string error;
    // The same segments, pauses and sentence split as the export give the chapter bounds in
    // samples; the error text is not checked.
    buildTimeline(project, book.segs, options.pauses, splitSentences, "Bench Book", timeline, error);
    std::string meta = ";FFMETADATA1\ntitle=Bench Book\nartist=Bench\nalbum=Bench Book\n";
    for (const TimelineChapter& c : timeline.chapters) {
        // Samples become milliseconds by integer division; a chapter starting at sample 3,969,000
        // gets START=180000.
        meta += "[CHAPTER]\nTIMEBASE=1/1000\nSTART=" + std::to_string(c.start * 1000 / kRate) +
                "\nEND=" + std::to_string(c.end * 1000 / kRate) + "\ntitle=" + c.title + "\n";
    }
    const std::string metaPath = out + "/chapters.txt";
    // The temporary stream is closed, and the file flushed, at the end of this statement, before
    // ffmpeg reads it.
    std::ofstream(metaPath) << meta;

    std::printf("%d-minute project, %zu segments, %zu sentences, %d chapters (%.0f s with pauses)\n", minutes,
                book.segs.size(), book.sentences, kChapters, joined.seconds);
    // Starting at 1e9 lets std::min keep the best of all rounds.
    double ours = 1e9;
    double theirs = 1e9;
    double oursCpu = 1e9;
    double theirsCpu = 1e9;
    options.audioExt = ".m4b";
    for (int r = 0; r < rounds; ++r) {
        bool ok = false;
        const double cpu0 = cpuSeconds(RUSAGE_SELF);
        const double t1 = secondsOf(
            [&] {
                tts_export_audiobook(project, book.segs, voiceOf, splitSentences, out, options, nullptr, ctx);
                return ctx.ok;
            },
            ok);
        if (!ok) {
            std::fprintf(stderr, "export failed: %s\n", ctx.error.c_str());
            return 1;
        }
        // Our export runs in this process, so its processor time is the change in RUSAGE_SELF.
        oursCpu = std::min(oursCpu, cpuSeconds(RUSAGE_SELF) - cpu0);
        const double children0 = cpuSeconds(RUSAGE_CHILDREN);
        // AAC at 64 kb/s, mono, audio from the joined WAV and metadata and chapters from the
        // FFMETADATA file.
        const std::string command = "ffmpeg -nostdin -loglevel error -i " + quoted(wav) + " -i " +
                                    quoted(metaPath) +
                                    " -map 0:a -map_metadata 1 -map_chapters 1 -c:a aac -b:a 64k -ac 1 -y " +
                                    quoted(out + "/reference.m4b");
        const double t2 = secondsOf([&] { return std::system(command.c_str()) == 0; }, ok);
        if (!ok) {
            std::fprintf(stderr, "ffmpeg failed: %s\n", command.c_str());
            return 1;
        }
        // The shell and ffmpeg ran as children, so their processor time is the change in
        // RUSAGE_CHILDREN.
        theirsCpu = std::min(theirsCpu, cpuSeconds(RUSAGE_CHILDREN) - children0);
        ours = std::min(ours, t1);
        theirs = std::min(theirs, t2);
    }
    // grep -c prints how many chapters ffprobe lists in our last M4B; atoi reads that count.
    const std::string probe = commandOutput("ffprobe -v error -show_chapters " + quoted(out + "/audio.m4b") +
                                            " | grep -c '^\\[CHAPTER\\]'");
    std::printf("\nM4B with chapter marks, best of %d\n%-14s %12s %12s %8s\n", rounds, "", "export (s)",
                "ffmpeg (s)", "ratio");
    std::printf("%-14s %12.2f %12.2f %8.3f   (ffprobe sees %d chapters)\n", "wall clock", ours, theirs,
                ours / theirs, std::atoi(probe.c_str()));
    std::printf("%-14s %12.2f %12.2f %8.3f\n", "processor", oursCpu, theirsCpu, oursCpu / theirsCpu);

    std::printf("\nLoudness, measured by ffmpeg -af ebur128=peak=true (voices 12 dB apart)\n");
    std::printf("%-10s %8s %10s %10s %12s %10s\n", "target", "LUFS", "measured", "error LU", "peak limit",
                "true peak");
    // WAV output so ffmpeg's loudness filter can read it, with SRT subtitles for the cue check.
    options.audioExt = ".wav";
    options.subtitles = "srt";
    // Each target overwrites audio.wav and audio.srt, so after the loop they hold the podcast
    // export.
    for (LoudnessTarget target : {LoudnessTarget::Audiobook, LoudnessTarget::Podcast}) {
        options.loudness = target;
        tts_export_audiobook(project, book.segs, voiceOf, splitSentences, out, options, nullptr, ctx);
        if (!ctx.ok) {
            std::fprintf(stderr, "export failed: %s\n", ctx.error.c_str());
            return 1;
        }
        const std::string report = commandOutput("ffmpeg -nostdin -nostats -i " + quoted(out + "/audio.wav") +
                                                 " -af ebur128=peak=true -f null - 2>&1");
        std::smatch m;
        const std::regex integrated(R"(I:\s+(-?[0-9.]+) LUFS)");
        const std::regex peak(R"(Peak:\s+(-?[0-9.]+) dBFS)");
        // NAN stays when the report lacks a value, and printf shows it as nan.
        double lufs = NAN;
        double truePeak = NAN;
        // ebur128 prints running measurements and then a summary; searching after the last
        // "Summary:" picks the summary's I: and Peak: values.
        const size_t summary = report.rfind("Summary:");
        const std::string tail = summary == std::string::npos ? report : report.substr(summary);
        if (std::regex_search(tail, m, integrated)) {
            lufs = std::stod(m[1]);
        }
        if (std::regex_search(tail, m, peak)) {
            truePeak = std::stod(m[1]);
        }
        const LoudnessGoal goal = loudnessGoal(target);
        std::printf("%-10s %8.1f %10.2f %10.2f %12.1f %10.2f\n", loudnessTargetName(target), goal.lufs, lufs,
                    lufs - goal.lufs, goal.truePeakDb, truePeak);
    }

    // Cues of the last export (podcast) against where each sentence's sound begins in its file.
    const std::vector<int16_t> samples = readWav(out + "/audio.wav");
    // A sample above 100 after at least kRate/20 = 1102 quiet samples (50 ms) starts an onset;
    // quiet starts at kRate, so the first sound counts too.
    std::vector<double> onsets;
    int quiet = kRate;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) > 100) {
            if (quiet >= kRate / 20) {
                onsets.push_back(static_cast<double>(i) / kRate);
            }
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    const std::string srt = readText(out + "/audio.srt");
    // Only each cue's start time is captured: the pattern ends at the arrow, before the end time.
    const std::regex cueLine(R"((\d\d):(\d\d):(\d\d),(\d\d\d) --> )");
    std::vector<double> cues;
    for (std::sregex_iterator it(srt.begin(), srt.end(), cueLine), end; it != end; ++it) {
        // 00:01:02,500 becomes 3600·0 + 60·1 + 2 + 0.5 = 62.5 s.
        cues.push_back(std::stoi((*it)[1]) * 3600 + std::stoi((*it)[2]) * 60 + std::stoi((*it)[3]) +
                       std::stoi((*it)[4]) / 1000.0);
    }
    double worst = 0;
    double sum = 0;
    // Cues and onsets pair by index, and only the shorter list's length is compared; both counts
    // are printed so a mismatch is visible.
    const size_t n = std::min(cues.size(), onsets.size());
    for (size_t i = 0; i < n; ++i) {
        worst = std::max(worst, std::fabs(cues[i] - onsets[i]));
        sum += std::fabs(cues[i] - onsets[i]);
    }
    std::printf(
        "\nCues: %zu cues for %zu sentences (%zu sound onsets); start error mean %.1f ms, worst %.1f ms\n",
        cues.size(), book.sentences, onsets.size(), n ? 1000 * sum / n : 0.0, 1000 * worst);
    return 0;
}
