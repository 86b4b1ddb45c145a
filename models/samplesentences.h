#pragma once
// A short sentence in a voice's language, for a sample made on this computer.

#include <QString>

// The sentence for a language code ("de_DE", "en-us", "cmn"); a language without one of its own
// speaks its name (fallbackName).
QString sampleSentence(const QString& lang, const QString& fallbackName);
