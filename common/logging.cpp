/*
 * Defines the categories declared in the header, each enabled from information upward by default,
 * so debug messages need a logging rule.
 */
#include "common/logging.h"

Q_LOGGING_CATEGORY(lcCommon, "parlona.common", QtInfoMsg)
Q_LOGGING_CATEGORY(lcProject, "parlona.project", QtInfoMsg)
Q_LOGGING_CATEGORY(lcVoices, "parlona.voices", QtInfoMsg)
Q_LOGGING_CATEGORY(lcAudio, "parlona.audio", QtInfoMsg)
Q_LOGGING_CATEGORY(lcTts, "parlona.tts", QtInfoMsg)
Q_LOGGING_CATEGORY(lcExport, "parlona.export", QtInfoMsg)
Q_LOGGING_CATEGORY(lcModels, "parlona.models", QtInfoMsg)
Q_LOGGING_CATEGORY(lcApp, "parlona.app", QtInfoMsg)
