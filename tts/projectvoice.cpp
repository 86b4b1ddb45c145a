/*
 * Copies an installed voice's identity and description fields into a new project voice record.
 */
#include "tts/projectvoice.h"

ProjectVoice projectVoiceFrom(const LocalVoice& voice) {
    ProjectVoice v;
    v.uid = voice.uid;
    v.spk = voice.spk;
    v.name = voice.name;
    v.lang = voice.lang;
    v.eng = voice.eng;
    v.native = voice.native;
    v.quality = voice.quality;
    v.sex = voice.sex;
    return v;
}
