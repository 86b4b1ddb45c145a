/*
 * Lays the project's segments out on one sample timeline at kTimelineRate and renders their audio
 * onto it. buildTimeline takes each segment's length from its WAV file size and splits its text
 * into sentences placed with sentence pauses. It then chains segments with segment or chapter
 * pauses, parks empty segments at the next audio, and derives the chapters. readSegmentSamples and
 * spreadSentences later turn a segment's file into samples laid out exactly as the timeline
 * expects.
 */
#include "export/audiotimeline.h"

#include "project/sentencelengths.h"
#include "project/ttsproject.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <numeric>

namespace fs = std::filesystem;

namespace {

// Sample data is taken to start after this fixed header and to take two bytes a sample.
constexpr int64_t kWavHeader = 44;

// Audio joined before sentence lengths were kept: ends estimated from the sentences' text lengths.
std::vector<int64_t> estimatedLengths(const std::vector<std::string>& sentences, int64_t total) {
    size_t chars = 0;
    for (const std::string& s : sentences) {
        chars += s.size();
    }
    std::vector<int64_t> lengths;
    int64_t used = 0;
    size_t seen = 0;
    for (size_t i = 0; i < sentences.size(); ++i) {
        seen += sentences[i].size();
        // Ends are proportional to the text bytes so far, and the last sentence takes the
        // remainder, so the lengths always sum to total. Example: 10 and 30 bytes over 4000
        // samples end at 1000 and 4000, giving 1000 and 3000. With no text at all, the first
        // sentence gets everything.
        const int64_t end = i + 1 == sentences.size() || chars == 0
                                ? total
                                : static_cast<int64_t>(static_cast<double>(total) * seen / chars);
        lengths.push_back(end - used);
        used = end;
    }
    return lengths;
}

} // namespace

int64_t msToSamples(int ms) {
    // Multiplied in 64 bits and truncated toward zero.
    return static_cast<int64_t>(ms) * kTimelineRate / 1000;
}

std::vector<std::string> timelineSentences(const SentenceSplitter& split, const std::string& text) {
    std::vector<std::string> texts = split(text);
    // A splitter that finds nothing still yields one sentence, so every segment has at least one.
    if (texts.empty()) {
        texts.push_back(text);
    }
    return texts;
}

TimelineSegment layoutSegment(const ProjectSeg& seg, std::vector<std::string> texts, int64_t samples,
                              std::vector<int64_t> kept, int64_t sentenceGap) {
    TimelineSegment t;
    t.seg = seg;
    // Stored lengths are used only when there is one per sentence and they add up to the audio;
    // otherwise they are estimated.
    if (kept.size() != texts.size() || std::accumulate(kept.begin(), kept.end(), int64_t{0}) != samples) {
        kept = estimatedLengths(texts, samples);
    }
    t.sentenceGap = sentenceGap;
    int64_t offset = 0;
    for (size_t i = 0; i < texts.size(); ++i) {
        TimelineSentence s;
        s.text = std::move(texts[i]);
        // offset is the sentence's place in the WAV, start its place in the spread segment.
        // Example: lengths 1000 and 3000 with a 500 gap give offsets 0 and 1000, starts 0 and
        // 1500, and a segment length of 4500.
        s.offset = offset;
        s.length = kept[i];
        s.start = offset + sentenceGap * static_cast<int64_t>(i);
        offset += kept[i];
        t.sentences.push_back(std::move(s));
    }
    // No audio, no pauses between its sentences either.
    t.length = samples > 0 ? segmentSpan(samples, t.sentences.size(), sentenceGap) : 0;
    return t;
}

int64_t segmentSpan(int64_t samples, size_t sentences, int64_t sentenceGap) {
    return samples + sentenceGap * static_cast<int64_t>(sentences > 0 ? sentences - 1 : 0);
}

int64_t gapBetween(const ProjectPauses& pauses, bool chapter, bool nextChapter) {
    // The chapter pause applies when either the segment before or the one after is flagged as a
    // chapter.
    return msToSamples(chapter || nextChapter ? pauses.chapterMs : pauses.segmentMs);
}

bool buildTimeline(const TTSProject& project, const std::vector<ProjectSeg>& segs,
                   const ProjectPauses& pauses, const SentenceSplitter& split, const std::string& leadTitle,
                   AudioTimeline& timeline, std::string& error) {
    timeline = AudioTimeline();
    const int64_t sentenceGap = msToSamples(pauses.sentenceMs);
    for (const ProjectSeg& seg : segs) {
        const fs::path wav = project.segWav(seg.id);
        std::error_code ec;
        const uintmax_t size = fs::file_size(wav, ec);
        if (ec) {
            error = ec.message() + "(" + wav.string() + ")";
            return false;
        }
        // A file no bigger than its header counts as empty.
        const int64_t samples = size < kWavHeader ? 0 : static_cast<int64_t>((size - kWavHeader) / 2);
        TimelineSegment t =
            layoutSegment(seg, timelineSentences(split, seg.text), samples,
                          readSentenceLengths(project.segSentenceLengths(seg.id)), sentenceGap);
        t.wav = wav;
        timeline.segs.push_back(std::move(t));
    }
    // A segment whose audio is empty takes no room, not even pauses: play skips it the same way.
    int64_t at = 0;
    TimelineSegment* previous = nullptr; // the last segment with audio
    for (TimelineSegment& t : timeline.segs) {
        if (t.length == 0) {
            continue;
        }
        if (previous) {
            // A gap is set on an audio segment only once a later segment has audio, so the last
            // audio segment is never given one here.
            previous->gapAfter = gapBetween(pauses, previous->seg.chapter, t.seg.chapter);
            at += previous->gapAfter;
        }
        t.start = at;
        for (TimelineSentence& s : t.sentences) {
            // Sentence starts were relative to the segment; adding at makes them absolute.
            s.start += at;
        }
        at += t.length;
        previous = &t;
    }
    timeline.total = at;
    // An empty segment sits where the next audio starts, so a chapter it opens starts with that audio.
    int64_t next = at;
    // Walking backwards, each empty segment takes the start of the next audio segment, or total
    // when none follows.
    for (auto t = timeline.segs.rbegin(); t != timeline.segs.rend(); ++t) {
        if (t->length > 0) {
            next = t->start;
            continue;
        }
        t->start = next;
        for (TimelineSentence& s : t->sentences) {
            s.start = next;
        }
    }

    for (size_t i = 0; i < timeline.segs.size(); ++i) {
        const ProjectSeg& seg = timeline.segs[i].seg;
        // A chapter starts at each flagged segment, and at the first segment when any segment is
        // flagged. Text before the first chapter thus gets its own chapter, titled leadTitle.
        if (!seg.chapter && !(i == 0 && std::any_of(segs.begin(), segs.end(),
                                                    [](const ProjectSeg& s) { return s.chapter; }))) {
            continue;
        }
        TimelineChapter c;
        c.title = seg.chapter ? (seg.chapterTitle.empty() ? seg.text : seg.chapterTitle) : leadTitle;
        c.firstSeg = i;
        c.start = timeline.segs[i].start;
        if (!timeline.chapters.empty()) {
            // Each chapter ends where the next one begins; the last ends with the timeline.
            timeline.chapters.back().endSeg = i;
            timeline.chapters.back().end = c.start;
        }
        timeline.chapters.push_back(std::move(c));
    }
    if (!timeline.chapters.empty()) {
        timeline.chapters.back().endSeg = timeline.segs.size();
        timeline.chapters.back().end = timeline.total;
    }
    return true;
}

bool readSegmentSamples(const fs::path& wav, std::vector<float>& samples, std::string& error) {
    samples.clear();
    std::ifstream in(wav, std::ios::binary);
    if (!in) {
        error = std::string(std::strerror(errno)) + "(" + wav.string() + ")";
        return false;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size <= kWavHeader) {
        return true;
    }
    std::vector<int16_t> raw(static_cast<size_t>((size - kWavHeader) / 2));
    in.seekg(kWavHeader);
    in.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(raw.size() * 2));
    if (!in) {
        error = std::string(std::strerror(errno)) + "(" + wav.string() + ")";
        return false;
    }
    samples.resize(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        // Scales 16-bit values to floats in [-1, 1).
        samples[i] = static_cast<float>(raw[i]) / 32768.0f;
    }
    return true;
}

void spreadSentences(const TimelineSegment& seg, const std::vector<float>& samples, std::vector<float>& out) {
    out.assign(static_cast<size_t>(seg.length), 0.0f);
    for (size_t i = 0; i < seg.sentences.size(); ++i) {
        const TimelineSentence& s = seg.sentences[i];
        const int64_t to = s.start - seg.start;
        // Bounded by the samples actually read, so a file shorter than its stored lengths leaves
        // silence for the rest of the sentence.
        for (int64_t k = 0; k < s.length && s.offset + k < static_cast<int64_t>(samples.size()); ++k) {
            out[static_cast<size_t>(to + k)] = samples[static_cast<size_t>(s.offset + k)];
        }
    }
}
