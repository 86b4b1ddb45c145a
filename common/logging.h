#pragma once

#include <QLoggingCategory>

// One category per folder. Information and warnings are on by default; debug output is turned on with
// QT_LOGGING_RULES="parlona.*.debug=true" (or one folder, e.g. "parlona.tts.debug=true").
Q_DECLARE_LOGGING_CATEGORY(lcCommon)
Q_DECLARE_LOGGING_CATEGORY(lcProject)
Q_DECLARE_LOGGING_CATEGORY(lcVoices)
Q_DECLARE_LOGGING_CATEGORY(lcAudio)
Q_DECLARE_LOGGING_CATEGORY(lcTts)
Q_DECLARE_LOGGING_CATEGORY(lcExport)
Q_DECLARE_LOGGING_CATEGORY(lcModels)
Q_DECLARE_LOGGING_CATEGORY(lcApp)
