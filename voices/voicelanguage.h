#pragma once
// An installed voice for a document's language.

#include "voices/localvoices.h"

#include <string>
#include <vector>

// The voice for a language tag ("de-AT", "de_DE", "de"): the same language and region first, then the
// same language; false when none speaks it.
bool voiceForLanguage(const std::vector<LocalVoice>& voices, const std::string& language, LocalVoice& voice);
