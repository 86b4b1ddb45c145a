#pragma once
// The speaker descriptor an installation writes: where it goes and what it says.

#include "voices/voicerecord.h"

#include <filesystem>
#include <string>

// voiceDir/speakers/spk-<spk>.json
std::string descriptorPath(const std::filesystem::path& voiceDir, int spk);

// The nine descriptor members of a catalogue record, in json-c's default style.
std::string descriptorText(const ServerVoice& voice);
