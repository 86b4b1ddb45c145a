#pragma once
// Where everything of an export lands in its audio: each segment and sentence, the pauses between them
// and the chapters. Built from the segments' files and the sentence lengths kept beside them, so cue
// times and chapter marks are exact to the sample.

#include "project/projectpauses.h"
#include "project/projecttypes.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class TTSProject;

// Cuts a segment's text into the sentences it was synthesised from.
using SentenceSplitter = std::function<std::vector<std::string>(const std::string& text)>;

constexpr int kTimelineRate = 22050;

struct TimelineSentence {
    std::string text;
    int64_t offset = 0; // first sample inside the segment's file
    int64_t length = 0;
    int64_t start = 0; // first sample in the export
};

struct TimelineSegment {
    ProjectSeg seg;
    std::filesystem::path wav;
    int64_t start = 0;  // first sample in the export
    int64_t length = 0; // sentences and the pauses between them
    int64_t sentenceGap = 0;
    int64_t gapAfter = 0; // silence before the next segment; 0 after the last
    std::vector<TimelineSentence> sentences;
};

struct TimelineChapter {
    std::string title;
    size_t firstSeg = 0;
    size_t endSeg = 0; // one past its last segment
    int64_t start = 0;
    int64_t end = 0; // where the next chapter starts (the end of the export for the last)
};

struct AudioTimeline {
    std::vector<TimelineSegment> segs;
    std::vector<TimelineChapter> chapters; // empty when no segment starts a chapter
    int64_t total = 0;
};

// Segments before the first chapter title form a chapter named leadTitle. False with error when a
// segment's audio is missing.
bool buildTimeline(const TTSProject& project, const std::vector<ProjectSeg>& segs,
                   const ProjectPauses& pauses, const SentenceSplitter& split, const std::string& leadTitle,
                   AudioTimeline& timeline, std::string& error);

int64_t msToSamples(int ms);

// The sentences a timeline cuts a segment's text into: the splitter's, or the whole text as one.
std::vector<std::string> timelineSentences(const SentenceSplitter& split, const std::string& text);

// Lays out a segment of `samples` samples spoken as `texts` with sentenceGap between its sentences:
// the kept sentence lengths when they fit (one per sentence, adding up to the samples), else ends
// estimated from the sentences' text lengths. It starts at 0: sentence starts are within the segment,
// and gapAfter is 0.
TimelineSegment layoutSegment(const ProjectSeg& seg, std::vector<std::string> texts, int64_t samples,
                              std::vector<int64_t> kept, int64_t sentenceGap);

// A segment's length in a timeline: its samples and the pauses between its sentences.
int64_t segmentSpan(int64_t samples, size_t sentences, int64_t sentenceGap);

// The silence between a segment and the one after it: around a chapter title when either starts a
// chapter, else the segment pause.
int64_t gapBetween(const ProjectPauses& pauses, bool chapter, bool nextChapter);

// Reads a segment's samples (after the 44-byte header) as floats in [-1, 1]; false with error.
bool readSegmentSamples(const std::filesystem::path& wav, std::vector<float>& samples, std::string& error);

// Places a segment's samples into out with the sentence pauses of the timeline.
void spreadSentences(const TimelineSegment& seg, const std::vector<float>& samples, std::vector<float>& out);
