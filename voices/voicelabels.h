#pragma once
// How a voice is named to the user: its language with the region, and whether its speaker has a name
// of its own.

#include "voices/voicerecord.h"

#include <string>

// "English (United States)" for "en_US" or "en-us", "German" for "de"; fallback when the language
// code is not one Qt knows.
std::string languageDisplayName(const std::string& code, const std::string& fallback);

// True for a speaker of a multi-speaker model: its own name differs from the model's (in more than
// letter case).
bool hasOwnSpeakerName(const ServerVoice& voice);

// The language of a voice as shown: eng made to carry the region of lang.
void nameVoiceLanguage(ServerVoice& voice);
