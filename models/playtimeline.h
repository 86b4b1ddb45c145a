#pragma once
// The whole project's timeline for play-all, worked out on the project thread from the stored records:
// converted segments by their audio, the rest estimated from their text at the speed of their voice in
// this project, with the pauses an export puts between sentences and segments. Segments without text
// are not heard and take no time.

#include "models/projectmodel.h"
#include "project/projectpauses.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

class ProjectModelBackend;

// What the timeline needs of each segment's text, measured once per version of the segment.
class PlayTimelineMeasures {
public:
    struct Measure {
        uint64_t version = 0;
        bool speaks = false; // has text, so it is heard (and exported)
        int chars = 0;
        int sentences = 1; // as an export cuts the text
    };

    const Measure& of(int segId, uint64_t version, const std::string& text);

private:
    std::unordered_map<int, Measure> measures_;
};

// Project thread: one entry per segment of ids, in that order. The pause after a segment is part of
// its entry, and none follows the last one heard.
std::vector<ProjectModel::SegPlayingSeconds> playTimeline(ProjectModelBackend& b, const std::vector<int>& ids,
                                                          const ProjectPauses& pauses,
                                                          PlayTimelineMeasures& measures);

// Whether a segment with this stored audio length is heard: it has text and, when converted, sound.
bool isHeard(bool speaks, bool converted, double seconds);
