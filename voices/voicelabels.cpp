#include "voices/voicelabels.h"

#include <QLocale>
#include <QString>
#include <QStringList>

#include <map>

namespace {

// Region codes ("US") to Qt's countries, from every locale Qt knows.
const std::map<QString, QLocale::Country>& countries() {
    static const std::map<QString, QLocale::Country> byCode = [] {
        std::map<QString, QLocale::Country> map;
        for (const QLocale& locale :
             QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyCountry)) {
            const QString region = locale.name().section(QLatin1Char('_'), 1, 1);
            if (region.size() == 2) {
                map.emplace(region, locale.country());
            }
        }
        return map;
    }();
    return byCode;
}

} // namespace

std::string languageDisplayName(const std::string& code, const std::string& fallback) {
    const QStringList parts =
        QString::fromStdString(code).replace(QLatin1Char('-'), QLatin1Char('_')).split(QLatin1Char('_'));
    const QString language = parts.value(0).toLower();
    const QLocale locale(language);
    // QLocale falls back to "C" for a language it does not know, and reads "zz" as nothing at all.
    // Variants such as "en-gb-x-rp" are better named by their own source.
    if (parts.size() > 2 || language.size() < 2 || locale.language() == QLocale::C ||
        locale.name().section(QLatin1Char('_'), 0, 0) != language) {
        return fallback;
    }
    QString name = QLocale::languageToString(locale.language());
    if (parts.size() == 2) {
        const auto country = countries().find(parts[1].toUpper());
        if (country != countries().end()) {
            name += QStringLiteral(" (%1)").arg(QLocale::countryToString(country->second));
        }
    }
    return name.toStdString();
}

bool hasOwnSpeakerName(const ServerVoice& voice) {
    return !voice.user_name.empty() &&
           QString::fromStdString(voice.user_name).toLower() != QString::fromStdString(voice.name).toLower();
}

void nameVoiceLanguage(ServerVoice& voice) {
    voice.eng = languageDisplayName(voice.lang, voice.eng);
}
