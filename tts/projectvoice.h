#pragma once
// An installed voice as a project's voice table keeps it.

#include "project/projecttypes.h"
#include "voices/localvoices.h"

ProjectVoice projectVoiceFrom(const LocalVoice& voice);
