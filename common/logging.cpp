#include "common/logging.h"

Q_LOGGING_CATEGORY(lcCommon, "parlona.common")
Q_LOGGING_CATEGORY(lcProject, "parlona.project")
Q_LOGGING_CATEGORY(lcVoices, "parlona.voices")
Q_LOGGING_CATEGORY(lcAudio, "parlona.audio")
Q_LOGGING_CATEGORY(lcTts, "parlona.tts")
Q_LOGGING_CATEGORY(lcExport, "parlona.export")
Q_LOGGING_CATEGORY(lcModels, "parlona.models")
Q_LOGGING_CATEGORY(lcApp, "parlona.app")
