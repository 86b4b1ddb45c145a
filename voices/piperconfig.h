#pragma once
// What a Piper voice configuration, or the public collection's index, says about a voice, in the
// terms of the catalogue records.

#include "voices/voicerecord.h"

#include <string>
#include <utility>
#include <vector>

class JSONObject;

// "x_low", "low", "medium", "high" onto the catalogue's quality scale 0..3; anything else is medium.
int piperQuality(const std::string& name);

// The speakers of a model with `count` speakers (at least one): (id, name) for ids 0..count-1, named
// by speaker_id_map (name → id), else "Speaker N", or voiceName when the model has one speaker.
std::vector<std::pair<int, std::string>> piperSpeakers(int count, const JSONObject& speakerIdMap,
                                                       const std::string& voiceName);

// The record of a voice from its configuration: lang, eng, native, name and quality (uid as given;
// spk, user_name and the rest left empty). Falls back to espeak.voice, then "unknown", for the language.
ServerVoice piperConfigVoice(const JSONObject& config, const std::string& uid);

// A text member, or fallback when it is missing or empty.
std::string jsonTextOr(const JSONObject& value, const std::string& fallback);
