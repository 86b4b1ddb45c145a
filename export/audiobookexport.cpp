/*
 * Renders a project's segments into one audio file or one file per chapter, and writes subtitles
 * and a transcript beside them. buildTimeline fixes every sample position first. With a loudness
 * target, two measuring passes fill the shared Render's per-segment gains and peak ceiling. The
 * writing pass then renders through the same Render, so every pass hears the same samples, and it
 * records where each sentence's speech begins so cuesOf can build subtitle cues afterwards. Side
 * files come next and are removed on a stop or failure; the audio writers are committed only at
 * the very end.
 */
#include "export/audiobookexport.h"

#include "common/logging.h"
#include "common/stringformat.h"
#include "common/tsfsys.h"
#include "export/pdfexport.h"
#include "export/subtitles.h"
#include "project/pathutil.h"
#include "project/ttsproject.h"

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>

namespace fs = std::filesystem;

namespace {

// Under this a sample counts as silence when looking for where a sentence's speech begins (-50 dBFS).
constexpr float kSilence = 0.00316f;
// The limiter estimates the peaks between samples; this margin covers what the estimate misses.
constexpr double kPeakMarginDb = 0.5;

// One output file: which segments it holds and where they are in the export.
struct OutputPart {
    std::string name;
    std::string title;
    // The part covers timeline segments from firstSeg up to, but not including, endSeg.
    size_t firstSeg = 0;
    size_t endSeg = 0;
    int64_t offset = 0; // export sample where the file begins
    // Kept open until every side file has been written; it is committed only after they succeed.
    std::unique_ptr<AudioWriter> writer;
};

// The one renderer for every pass. Reading, sentence spacing, gain and limiting happen here the
// same way each time, so what the measuring passes meter is what the writing pass writes, apart
// from the gains those passes set.
struct Render {
    const AudioTimeline& timeline;
    const TTSExportContext& ctx;
    std::vector<double> gainDb; // per segment
    float ceiling = 0;          // linear sample ceiling; 0 = no limiting
    // Set when a read or the sink fails; left empty when run() stopped for a cancel.
    std::string error;

    // Calls sink with each segment's finished samples and with the gap after it (unless last of range).
    template <typename Sink>
    bool run(size_t first, size_t end, const Sink& sink, const std::function<void()>& step) {
        std::vector<float> raw;
        std::vector<float> spread;
        // Segments after the last one with audio add nothing, and the last one with audio ends the
        // range without its gap. Example: in range 3..6 with audio in 3 and 4 only, lastHeard is
        // 4, so only segment 3 is followed by its gap.
        size_t lastHeard = first; // no gap after it: the range ends there
        for (size_t i = first; i < end; ++i) {
            lastHeard = timeline.segs[i].length > 0 ? i : lastHeard;
        }
        for (size_t i = first; i < end; ++i) {
            // Returns false with error empty, which callers read as a stop rather than a failure.
            if (ctx.cancel) {
                return false;
            }
            const TimelineSegment& seg = timeline.segs[i];
            if (!readSegmentSamples(seg.wav, raw, error)) {
                return false;
            }
            // Puts each sentence's audio at its timeline place with silent pauses between, so the
            // result spans seg.length samples.
            spreadSentences(seg, raw, spread);
            const float gain = static_cast<float>(dbToGain(gainDb[i]));
            // Skipped at unity gain, avoiding a pass over every sample.
            if (gain != 1.0f) {
                for (float& v : spread) {
                    v *= gain;
                }
            }
            if (ceiling > 0) {
                limitPeaks(spread, ceiling, kTimelineRate);
            }
            if (!sink(i, spread, i < lastHeard ? seg.gapAfter : 0)) {
                return false;
            }
            step();
        }
        return true;
    }
};

// Builds one cue per sentence that has text and audio, with times relative to the part's first
// sample. Example: a sentence starting at 48000 with speech found 1200 in, length 96000 and offset
// 24000 gives a cue from 25200 to 120000. speechAt must hold one onset per sentence for every
// segment in the range.
std::vector<SubtitleCue> cuesOf(const AudioTimeline& timeline,
                                const std::vector<std::vector<int64_t>>& speechAt, size_t first, size_t end,
                                int64_t offset, bool withChapters) {
    std::vector<SubtitleCue> cues;
    size_t chapter = 0;
    for (size_t i = first; i < end; ++i) {
        const TimelineSegment& seg = timeline.segs[i];
        for (size_t k = 0; k < seg.sentences.size(); ++k) {
            const TimelineSentence& s = seg.sentences[k];
            if (trim_text(s.text).empty() || s.length == 0) {
                continue;
            }
            SubtitleCue cue;
            cue.start = std::min(s.start + speechAt[i][k], s.start + s.length) - offset;
            cue.end = s.start + s.length - offset;
            cue.text = trim_text(s.text);
            // A chapter whose first segment says nothing names the next cue.
            while (withChapters && chapter < timeline.chapters.size() &&
                   timeline.chapters[chapter].firstSeg <= i) {
                // When several chapters start at or before this segment, the last one's title
                // stays, since the earlier ones got no cue of their own.
                cue.chapter = timeline.chapters[chapter].title;
                ++chapter;
            }
            cues.push_back(std::move(cue));
        }
    }
    return cues;
}

// Any kind other than html or pdf is written as plain text. The name joins files only on success,
// so the caller's cleanup sees only files that exist.
bool writeTranscript(const std::string& kind, const std::vector<ProjectSeg>& segs,
                     const TTSVoiceLookup& voiceOf, const fs::path& dir, bool withSpeaker,
                     std::vector<std::string>& files, std::string& error) {
    const std::string name = "text." + kind;
    const std::string path = (dir / name).string();
    bool ok;
    if (kind == "html") {
        ok = tts_export_text_html(segs, voiceOf, path, withSpeaker, error);
    } else if (kind == "pdf") {
        ok = tts_export_text_pdf(segs, voiceOf, path, withSpeaker, error);
    } else {
        ok = tts_export_text_txt(segs, voiceOf, path, withSpeaker, error);
    }
    if (ok) {
        files.push_back(name);
    }
    return ok;
}

} // namespace

// Example: chapter 3 of 12 is numbered "03" and chapter 7 of 150 is "007". A title that is empty
// after trimming leaves just the number and ext.
std::string chapterFileName(int n, int count, const std::string& title, const std::string& ext) {
    const int digits = count >= 100 ? 3 : 2;
    std::string clean;
    for (char c : title) {
        clean += (c == '\n' || c == '\r' || c == '\t') ? ' ' : c;
    }
    clean = trim_text(clean);
    if (clean.size() > 80) {
        // Cut at a character boundary: never inside a UTF-8 sequence.
        size_t cut = 80;
        // UTF-8 continuation bytes have the form 10xxxxxx. Backing up past them leaves cut on a
        // lead byte, which substr then excludes together with its sequence.
        while (cut > 0 && (static_cast<unsigned char>(clean[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        clean = trim_text(clean.substr(0, cut));
    }
    const std::string number = string_format("%0*d", digits, n);
    return (clean.empty() ? number : number + " " + pathutil::encodeFileNameWin(clean)) + ext;
}

// Title and album are both the book's title, or the project name when the book's title is missing
// or empty. Artist and language are copied even when empty.
AudioTags projectAudioTags(TTSProject& project) {
    AudioTags tags;
    std::string value;
    const std::string name = project.projectName();
    if (project.db.info("book.title", value) && !value.empty()) {
        tags.album = value;
    } else {
        tags.album = name;
    }
    tags.title = tags.album;
    if (project.db.info("book.author", value)) {
        tags.artist = value;
    }
    if (project.db.info("book.language", value)) {
        tags.language = value;
    }
    if (project.db.info("book.cover", value) && !value.empty()) {
        // Only a plain name inside the project folder: a stored path never leads elsewhere.
        const fs::path cover = project.path() / fs::u8path(value);
        std::error_code ec;
        // filename() equals the whole path only for a single plain name, so values with folders or
        // absolute paths are ignored. So is a cover that is not a regular file.
        if (fs::u8path(value).filename() == fs::u8path(value) && fs::is_regular_file(cover, ec)) {
            tags.coverPath = cover.u8string();
        }
    }
    return tags;
}

void tts_export_audiobook(const TTSProject& project, const std::vector<ProjectSeg>& segs,
                          const TTSVoiceLookup& voiceOf, const SentenceSplitter& split,
                          const std::string& folder, const AudiobookOptions& options,
                          const ExportProgress& progress, TTSExportContext& ctx, AudiobookResult* result) {
    ctx.error.clear();
    ctx.ok = true;
    AudiobookResult local;
    // Without a result pointer the figures go to a local and are dropped. Either way they are
    // reset first, so a failed run reports nothing stale.
    AudiobookResult& res = result ? *result : local;
    res = AudiobookResult();
    const auto fail = [&ctx](const std::string& error) {
        ctx.ok = false;
        ctx.error = error;
        qCWarning(lcExport) << "audiobook export failed:" << error.c_str();
    };
    // With no segments it returns with ctx.ok true and nothing written.
    if (segs.empty()) {
        return;
    }
    if (!AudioWriter::knowsExtension(options.audioExt)) {
        fail("Unknown audio format: " + options.audioExt);
        return;
    }
    AudioTimeline timeline;
    std::string error;
    if (!buildTimeline(project, segs, options.pauses, split, options.tags.album, timeline, error)) {
        fail(error);
        return;
    }
    const fs::path dir = fs::u8path(folder);
    const bool loud = options.loudness != LoudnessTarget::Off;
    const LoudnessGoal goal = loudnessGoal(options.loudness);
    const size_t n = timeline.segs.size();

    // Progress: measuring takes two quick passes when loudness is on, writing the rest.
    size_t stepsDone = 0;
    // Example: with loudness on, 10 segments give 30 steps, so progress reads 0.333 once the
    // per-voice pass is done.
    const size_t stepsTotal = n * (loud ? 3 : 1);
    const auto step = [&]() {
        ++stepsDone;
        if (progress) {
            progress(static_cast<double>(stepsDone) / static_cast<double>(stepsTotal));
        }
    };

    // Zero gains and a zero ceiling: with loudness off, the render applies no gain and no
    // limiting.
    Render render{timeline, ctx, std::vector<double>(n, 0.0), 0.0f, {}};
    if (loud) {
        // Each voice is brought to the target on its own first, so voices recorded at different levels
        // end up alike; then the whole, limited, is measured and the gain corrected once.
        std::map<int, std::unique_ptr<LoudnessMeter>> voiceMeters;
        std::vector<float> raw;
        for (size_t i = 0; i < n; ++i) {
            if (ctx.cancel) {
                return;
            }
            if (!readSegmentSamples(timeline.segs[i].wav, raw, error)) {
                fail(error);
                return;
            }
            auto& meter = voiceMeters[timeline.segs[i].seg.voice_id];
            if (!meter) {
                meter = std::make_unique<LoudnessMeter>(kTimelineRate, false);
            }
            meter->add(raw.data(), raw.size());
            step();
        }
        std::map<int, double> voiceGain;
        for (const auto& [voice, meter] : voiceMeters) {
            const double lufs = meter->integrated();
            // Example: with a target of -18 LUFS, a voice measured at -23 gets +5 dB. A voice
            // whose meter gives no finite value keeps 0.
            voiceGain[voice] = std::isfinite(lufs) ? goal.lufs - lufs : 0.0;
        }
        for (size_t i = 0; i < n; ++i) {
            render.gainDb[i] = voiceGain[timeline.segs[i].seg.voice_id];
        }
        render.ceiling = static_cast<float>(dbToGain(goal.truePeakDb - kPeakMarginDb));
        // Pauses included: the blocks at the edges of speech count as they will in the file.
        LoudnessMeter whole(kTimelineRate, false);
        std::vector<float> gapSilence;
        const bool measured = render.run(
            0, n,
            [&whole, &gapSilence](size_t, const std::vector<float>& samples, int64_t gap) {
                whole.add(samples.data(), samples.size());
                gapSilence.assign(static_cast<size_t>(gap), 0.0f);
                whole.add(gapSilence.data(), gapSilence.size());
                return true;
            },
            step);
        // A cancel leaves ctx.ok true and sets no message; only a real failure calls fail.
        if (!measured) {
            if (!ctx.cancel) {
                fail(render.error);
            }
            return;
        }
        const double lufs = whole.integrated();
        // The limiter may have lowered the level, so the whole is measured after it. The
        // difference to the target is added to every segment alike, which keeps the voices'
        // balance. Example: a target of -18 and a measured -18.7 add 0.7 dB everywhere.
        if (std::isfinite(lufs)) {
            for (double& g : render.gainDb) {
                g += goal.lufs - lufs;
            }
        }
    }

    // The files to write: one, or one per chapter (the whole project as one chapter when it has none).
    std::vector<OutputPart> parts;
    // A book in several files is several M4A files: M4B names the one file with chapter marks.
    const std::string ext = options.perChapter && options.audioExt == ".m4b" ? ".m4a" : options.audioExt;
    if (options.perChapter) {
        std::vector<TimelineChapter> chapters = timeline.chapters;
        // A book without chapters becomes one chapter over every segment, titled with the album
        // tag.
        if (chapters.empty()) {
            TimelineChapter all;
            all.title = options.tags.album;
            all.endSeg = n;
            all.end = timeline.total;
            chapters.push_back(all);
        }
        for (size_t c = 0; c < chapters.size(); ++c) {
            OutputPart part;
            part.title = chapters[c].title;
            part.name =
                chapterFileName(static_cast<int>(c + 1), static_cast<int>(chapters.size()), part.title, ext);
            part.firstSeg = chapters[c].firstSeg;
            part.endSeg = chapters[c].endSeg;
            // Subtracted from cue times so each file's subtitles count from its own start. The gap
            // before this chapter belongs to the previous chapter's last segment, which renders
            // without it, so the file begins exactly here.
            part.offset = chapters[c].start;
            parts.push_back(std::move(part));
        }
    } else {
        OutputPart part;
        part.name = "audio" + ext;
        part.title = options.tags.title;
        part.endSeg = n;
        parts.push_back(std::move(part));
    }

    // Meters the samples actually written, for the loudness reported at the end.
    LoudnessMeter check(kTimelineRate, true);
    // Holds one onset per sentence. The writing pass fills it in segment order, and cuesOf reads
    // it afterwards.
    std::vector<std::vector<int64_t>> speechAt(n);
    for (size_t p = 0; p < parts.size(); ++p) {
        OutputPart& part = parts[p];
        AudioTags tags = options.tags;
        std::vector<ChapterMark> marks;
        if (options.perChapter) {
            tags.title = part.title;
            tags.track = string_format("%d/%d", static_cast<int>(p + 1), static_cast<int>(parts.size()));
        } else {
            // A single file carries the chapters as marks instead of per-file tags.
            for (const TimelineChapter& c : timeline.chapters) {
                marks.push_back({c.title, c.start, c.end});
            }
        }
        part.writer = std::make_unique<AudioWriter>();
        if (!part.writer->open((dir / fs::u8path(part.name)).u8string(), kTimelineRate, tags, marks)) {
            fail(part.writer->error());
            return;
        }
        AudioWriter& writer = *part.writer;
        std::vector<float> silence;
        const bool written = render.run(
            part.firstSeg, part.endSeg,
            [&](size_t i, const std::vector<float>& samples, int64_t gap) {
                // Where each sentence's speech begins: its cue starts there, not in its lead-in silence.
                const TimelineSegment& seg = timeline.segs[i];
                for (const TimelineSentence& s : seg.sentences) {
                    int64_t k = 0;
                    const int64_t from = s.start - seg.start;
                    while (k < s.length && std::fabs(samples[static_cast<size_t>(from + k)]) < kSilence) {
                        ++k;
                    }
                    // A sentence with no sample above the threshold gets onset 0, so its cue
                    // starts with the sentence.
                    speechAt[i].push_back(k < s.length ? k : 0);
                }
                silence.assign(static_cast<size_t>(gap), 0.0f);
                if (loud) {
                    check.add(samples.data(), samples.size());
                    check.add(silence.data(), silence.size());
                }
                if (!writer.write(samples.data(), samples.size()) ||
                    !writer.write(silence.data(), silence.size())) {
                    // Stored in render.error so the failure below reports the writer's message by
                    // the same path as a read error.
                    render.error = writer.error();
                    return false;
                }
                return true;
            },
            step);
        // finish() runs only once every sample was written, and its own error is taken from the
        // writer.
        if (!written || !writer.finish()) {
            if (!ctx.cancel) {
                fail(written ? writer.error() : render.error);
            }
            return;
        }
    }

    // Subtitles and the read-along page, per file.
    std::vector<std::string> files;
    // A stopped or failed export takes its subtitles and transcript along.
    const auto discard = [&dir, &files]() {
        for (const std::string& name : files) {
            std::error_code ec;
            tsfsys::remove(dir / fs::u8path(name), ec);
        }
    };
    std::vector<ReadAlongPart> readAlong;
    const bool readAlongWanted = options.transcript == "readalong";
    for (const OutputPart& part : parts) {
        if (ctx.cancel) {
            discard();
            return;
        }
        const std::vector<SubtitleCue> cues =
            cuesOf(timeline, speechAt, part.firstSeg, part.endSeg, part.offset, !options.perChapter);
        const std::string stem = fs::u8path(part.name).stem().u8string();
        std::string vttName;
        if (options.subtitles == "srt") {
            if (!writeSrt((dir / fs::u8path(stem + ".srt")).u8string(), cues, kTimelineRate, error)) {
                fail(error);
                discard();
                return;
            }
            files.push_back(stem + ".srt");
        }
        // The read-along page plays each file with its VTT track, so VTT is written for read-along
        // even when subtitles is empty or "srt".
        if (options.subtitles == "vtt" || readAlongWanted) {
            vttName = stem + ".vtt";
            if (!writeVtt((dir / fs::u8path(vttName)).u8string(), cues, kTimelineRate, error)) {
                fail(error);
                discard();
                return;
            }
            files.push_back(vttName);
        }
        ReadAlongPart ra;
        ra.audioFile = part.name;
        ra.trackFile = vttName;
        ra.cues = cues;
        // Per-chapter cues carry no chapter names, so each file's first cue is named after its
        // chapter.
        if (options.perChapter && !ra.cues.empty()) {
            ra.cues.front().chapter = part.title;
        }
        readAlong.push_back(std::move(ra));
    }
    const bool transcriptWanted = readAlongWanted || !options.transcript.empty();
    if (transcriptWanted && ctx.progress) {
        ctx.progress(ExportPhase::Transcript, 0);
    }
    if (readAlongWanted) {
        if (!writeReadAlong((dir / "readalong.html").u8string(), options.tags.title, readAlong, kTimelineRate,
                            error)) {
            fail(error);
            discard();
            return;
        }
        files.push_back("readalong.html");
    } else if (!options.transcript.empty()) {
        if (ctx.cancel) {
            discard();
            return;
        }
        if (!writeTranscript(options.transcript, segs, voiceOf, dir, options.withSpeaker, files, error)) {
            fail(error);
            discard();
            return;
        }
    }
    if (transcriptWanted && ctx.progress) {
        ctx.progress(ExportPhase::Transcript, 100);
    }
    // The audio last: until here a failure or a stop leaves no audio file under its name.
    if (ctx.cancel) {
        discard();
        return;
    }
    for (OutputPart& part : parts) {
        if (!part.writer->commit()) {
            fail(part.writer->error());
            return;
        }
        res.files.push_back(part.name);
    }
    // Audio names come first in res.files, then the side files in the order they were written.
    res.files.insert(res.files.end(), files.begin(), files.end());
    // The whole timeline's length in seconds, pauses between segments included.
    res.seconds = static_cast<double>(timeline.total) / kTimelineRate;
    if (loud) {
        res.lufs = check.integrated();
        res.truePeakDb = check.truePeakDb();
        qCInfo(lcExport) << "exported at" << res.lufs << "LUFS, true peak" << res.truePeakDb << "dBTP";
    }
}
