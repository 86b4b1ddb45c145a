// Which speed a segment is spoken at when some of the stored speeds are "not set" (0).

#include "project/segspeed.h"

#include <gtest/gtest.h>

// A stored speed of 0 means "not set". The lookup tries the segment, then its own voice, then
// voice 0, then normal speed 1.0.
TEST(SegSpeedTest, TheFirstSetSpeedFromSegmentToVoiceToDefaultVoice) {
    struct Case {
        const char* what;
        int voiceId;
        float segSpeed;
        float ownVoiceSpeed;
        float defaultVoiceSpeed;
        float expected;
    };
    const Case cases[] = {
        {"the segment's own speed", 2, 1.5f, 0.8f, 1.2f, 1.5f},
        {"its voice's speed in the project", 2, 0, 0.8f, 1.2f, 0.8f},
        {"a voice without a speed: the default voice's", 2, 0, 0, 1.2f, 1.2f},
        {"the default voice's, for a segment in it", 0, 0, 0, 1.2f, 1.2f},
        {"nothing set anywhere: normal speed", 2, 0, 0, 0, 1.0f},
        {"a voice the project lacks: the default voice's", 7, 0, 0.8f, 1.2f, 1.2f},
    };
    // Each case builds a fresh map with voice 0 and voice 2. Voice 7 is absent from the map, so
    // its segment skips voice 2's 0.8 and takes voice 0's 1.2.
    for (const Case& c : cases) {
        std::map<int, ProjectVoice> voices;
        voices[0].srate = c.defaultVoiceSpeed;
        voices[2].srate = c.ownVoiceSpeed;
        ProjectSeg seg;
        seg.voice_id = c.voiceId;
        seg.srate = c.segSpeed;
        EXPECT_FLOAT_EQ(segSpeed(seg, voices), c.expected) << c.what;
    }
}
