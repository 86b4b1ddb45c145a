#pragma once
// Subtitles (SRT, WebVTT) with one cue per spoken sentence, and the read-along page: the transcript
// beside an audio player that marks the sentence being heard. The page carries its cue times itself, so
// it works opened straight from the export folder (browsers refuse to load a track file from disk).

#include <cstdint>
#include <string>
#include <vector>

struct SubtitleCue {
    int64_t start = 0; // samples
    int64_t end = 0;
    std::string text;
    std::string chapter; // set on the first cue of a chapter: its title
};

// "00:01:02,345" (SRT) or "00:01:02.345" (WebVTT).
std::string cueTime(int64_t samples, int sampleRate, char decimalMark);

bool writeSrt(const std::string& path, const std::vector<SubtitleCue>& cues, int sampleRate,
              std::string& error);
bool writeVtt(const std::string& path, const std::vector<SubtitleCue>& cues, int sampleRate,
              std::string& error);

// One audio file of the page with its cues.
struct ReadAlongPart {
    std::string audioFile; // name inside the folder
    std::string trackFile; // its WebVTT file, offered to the player as captions; may be empty
    std::vector<SubtitleCue> cues;
};

bool writeReadAlong(const std::string& path, const std::string& title,
                    const std::vector<ReadAlongPart>& parts, int sampleRate, std::string& error);
