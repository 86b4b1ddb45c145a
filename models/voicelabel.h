#pragma once
// How every field and dialog names a voice.

#include "voices/voicerecord.h"

#include <QString>

// Name, the speaker of a multi-speaker model, the language with its region and the quality:
// "libritts (p3922) · English (United States) · high quality".
QString voiceLabel(const ServerVoice& voice);

// "low quality", "medium quality" or "high quality" for the catalogue's scale.
QString voiceQualityText(int quality);
