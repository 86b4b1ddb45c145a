#pragma once
// The audio export of a project, followed on request by its transcript.

#include "export/audiotranscode.h"
#include "export/textexport.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class TTSProject;

// The steps of an export once the audio it needs exists.
enum class ExportPhase { Audio, Transcript };

// Outcome of one export, the flag another thread sets to stop it, and whom to tell how far it got.
struct TTSExportContext {
    bool ok = true;
    std::string error;
    // Set from another thread to stop: looked at before each file and while a file is encoded or
    // copied, so even a long file stops within a fraction of a second. The export never clears it, so
    // a stop that comes before the export starts is kept. A stopped export leaves ok as it was.
    std::atomic<bool> cancel{false};
    // Optional: called on the exporting thread each time the percent (0-100) of a phase changes.
    std::function<void(ExportPhase phase, int percent)> progress;
};

// The watch for writing file index of count in phase: reports the phase's percent through ctx and
// answers false once ctx is cancelled. Every format's writer takes one, so each reports and stops alike.
TranscodeWatch exportWatch(TTSExportContext& ctx, ExportPhase phase, size_t index, size_t count);

// The name of the index-th (from 0) of count files written one per segment: "001.mp3", "002.mp3", ...
// in play order, with as many digits as the count needs, at least three.
std::string exportSegFileName(size_t index, size_t count, const std::string& audioExt);

// Writes "audio<ext>" (combined, more than one segment) or one file per segment named by
// exportSegFileName into folder, then "text<textExt>" when withText. audioExt is ".wav" (copied),
// ".mp3" or ".aac" (encoded); textExt ".html" and ".pdf" pick their writers, anything else gets plain
// text. Stops at the first failure, or when cancelled (a file being written is removed).
void tts_export(const TTSProject& project, const std::vector<ProjectSeg>& segs, const TTSVoiceLookup& voiceOf,
                const std::string& folder, const std::string& audioExt, bool combine, bool withText,
                const std::string& textExt, bool withSpeaker, TTSExportContext& ctx);
