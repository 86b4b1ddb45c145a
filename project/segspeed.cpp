/*
 * Chooses a segment's speed: the first positive value among its own, its voice's and the default
 * voice's, else 1.
 */
#include "project/segspeed.h"

namespace {

float voiceSpeed(const std::map<int, ProjectVoice>& voices, int voiceId) {
    const auto it = voices.find(voiceId);
    // A voice missing from the map counts as unset.
    return it == voices.end() ? 0 : it->second.srate;
}

} // namespace

float segSpeed(const ProjectSeg& seg, const std::map<int, ProjectVoice>& voices) {
    for (const float speed : {seg.srate, voiceSpeed(voices, seg.voice_id), voiceSpeed(voices, 0)}) {
        if (speed > 0) {
            return speed;
        }
    }
    return 1.0f;
}
