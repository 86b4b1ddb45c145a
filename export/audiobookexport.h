#pragma once
// The whole-project audio export: one file (WAV, MP3, AAC, or M4B/M4A with chapter marks) or one file
// per chapter, with the project's pauses, an optional loudness target, subtitles with one cue per
// sentence, and a transcript (plain text, HTML, PDF, or the read-along page).

#include "export/audiotimeline.h"
#include "export/audiowriter.h"
#include "export/loudness.h"
#include "export/textexport.h"
#include "export/ttsexport.h"

#include <functional>
#include <string>
#include <vector>

class TTSProject;

struct AudiobookOptions {
    std::string audioExt = ".m4b"; // ".wav", ".mp3", ".aac", ".m4b" or ".m4a"
    bool perChapter = false;
    std::string subtitles;  // "", "srt" or "vtt"
    std::string transcript; // "", "txt", "html", "pdf" or "readalong"
    bool withSpeaker = false;
    LoudnessTarget loudness = LoudnessTarget::Off;
    ProjectPauses pauses;
    AudioTags tags; // title (the project), artist (author), album (book), cover, language
};

// What the export measured and wrote, for the caller's report.
struct AudiobookResult {
    std::vector<std::string> files; // names inside the folder
    double lufs = 0;                // integrated loudness of the result (loudness on)
    double truePeakDb = 0;
    double seconds = 0;
};

// fraction in [0, 1].
using ExportProgress = std::function<void(double fraction)>;

// The project's tags: the book's title, author, language and cover from its info table, the project
// name where the book has none.
AudioTags projectAudioTags(TTSProject& project);

// Writes into folder. Segments are in play order and all have audio. ctx.cancel stops it between
// segments; a stopped or failed export leaves no file under a final name.
void tts_export_audiobook(const TTSProject& project, const std::vector<ProjectSeg>& segs,
                          const TTSVoiceLookup& voiceOf, const SentenceSplitter& split,
                          const std::string& folder, const AudiobookOptions& options,
                          const ExportProgress& progress, TTSExportContext& ctx,
                          AudiobookResult* result = nullptr);

// The name of the file of chapter n (from 1) of count: "03 Title.m4a", safe for any file system.
std::string chapterFileName(int n, int count, const std::string& title, const std::string& ext);
