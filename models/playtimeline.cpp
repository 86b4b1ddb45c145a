/*
 * Works out how long each segment plays during play-all. The measures of each segment's text are
 * cached by segment id and redone only when the segment's version changes. playTimeline() makes
 * two passes. The first finds each segment and, for converted segments that are heard, sums their
 * audio seconds and characters per voice and overall. The second turns those sums into seconds per
 * character for unconverted segments and adds the sentence gaps and the pause before the next
 * heard segment.
 */
#include "models/playtimeline.h"

#include "export/audiotimeline.h"
#include "models/projectmodelbackend.h"
#include "project/projectdb.h"
#include "tts/ttssentences.h"

#include <cmath>

namespace {

// Speech speed for a text when nothing of its voice is converted yet: about 15 characters a second.
constexpr double kDefaultSecondsPerChar = 0.066;

// Counts code points by skipping UTF-8 continuation bytes (10xxxxxx); "né" is three bytes and
// counts as two characters.
int utf8Chars(const std::string& text) {
    int chars = 0;
    for (const char c : text) {
        chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }
    return chars;
}

// Audio is current only when it was converted after the last change; equal times count as not
// converted.
bool hasCurrentAudio(const ProjectSeg& seg) {
    return seg.converted > seg.modified;
}

} // namespace

const PlayTimelineMeasures::Measure& PlayTimelineMeasures::of(int segId, uint64_t version,
                                                              const std::string& text) {
    auto [it, added] = measures_.try_emplace(segId);
    Measure& m = it->second;
    if (added || m.version != version) {
        m.version = version;
        m.speaks = !trim_text(text).empty();
        m.chars = utf8Chars(text);
        m.sentences = static_cast<int>(timelineSentences(tts_sentences, text).size());
    }
    return m;
}

// A converted segment whose stored length is 0 has no sound and is skipped, while an unconverted
// segment with text is heard with an estimated length.
bool isHeard(bool speaks, bool converted, double seconds) {
    return speaks && (!converted || seconds > 0);
}

std::vector<ProjectModel::SegPlayingSeconds> playTimeline(ProjectModelBackend& b, const std::vector<int>& ids,
                                                          const ProjectPauses& pauses,
                                                          PlayTimelineMeasures& measures) {
    struct Row {
        const ProjectSeg* seg = nullptr;
        const PlayTimelineMeasures::Measure* measure = nullptr;
        bool converted = false;
        bool heard = false;
    };
    std::vector<Row> rows;
    rows.reserve(ids.size());
    std::unordered_map<int, std::pair<double, double>> perVoice; // voice id: seconds, characters
    double allSeconds = 0;
    double allChars = 0;
    for (int id : ids) {
        Row row;
        // An id the backend cannot find still gets a row, with no measure; its entry stays at zero
        // and it is never heard.
        row.seg = b.find(id);
        if (row.seg) {
            row.measure = &measures.of(id, b.version(id), row.seg->text);
            row.converted = hasCurrentAudio(*row.seg);
            row.heard = isHeard(row.measure->speaks, row.converted, row.seg->seconds);
            // Only heard, converted audio sets a voice's speed: 12 seconds of audio over 200
            // characters gives 0.06 seconds per character.
            if (row.converted && row.heard) {
                auto& v = perVoice[row.seg->voice_id];
                v.first += row.seg->seconds;
                v.second += row.measure->chars;
                allSeconds += row.seg->seconds;
                allChars += row.measure->chars;
            }
        }
        rows.push_back(row);
    }
    // A voice with no converted audio uses this project-wide rate, and a project with none at all
    // uses the default.
    const double fallback = allChars > 0 ? allSeconds / allChars : kDefaultSecondsPerChar;
    const int64_t sentenceGap = msToSamples(pauses.sentenceMs);
    std::vector<ProjectModel::SegPlayingSeconds> timeline(ids.size());
    const Row* previous = nullptr; // the last segment heard so far
    ProjectModel::SegPlayingSeconds* previousEntry = nullptr;
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        ProjectModel::SegPlayingSeconds& entry = timeline[i];
        entry.segId = ids[i];
        if (!row.heard) {
            continue;
        }
        if (previous) {
            // The pause, chosen from the two segments' chapters, is added to the previous heard
            // entry, so no pause follows the last heard segment.
            previousEntry->seconds +=
                static_cast<double>(gapBetween(pauses, previous->seg->chapter, row.seg->chapter)) /
                kTimelineRate;
        }
        // Sentence gaps are counted in samples at kTimelineRate and divided back into seconds
        // below.
        const int64_t gaps = segmentSpan(0, static_cast<size_t>(row.measure->sentences), sentenceGap);
        entry.estimated = !row.converted;
        if (row.converted) {
            entry.seconds =
                static_cast<double>(std::llround(row.seg->seconds * kTimelineRate) + gaps) / kTimelineRate;
        } else {
            const auto v = perVoice.find(row.seg->voice_id);
            const double perChar =
                v != perVoice.end() && v->second.second > 0 ? v->second.first / v->second.second : fallback;
            entry.seconds = perChar * row.measure->chars + static_cast<double>(gaps) / kTimelineRate;
        }
        previous = &row;
        previousEntry = &entry;
    }
    return timeline;
}
