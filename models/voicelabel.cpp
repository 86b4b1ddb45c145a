/*
 * Builds the one-line names under which voices appear, joining name, speaker, language and quality
 * with " · ".
 */
#include "models/voicelabel.h"

#include "common/q2str.h"
#include "voices/voicelabels.h"

#include <QCoreApplication>
#include <QStringList>

QString voiceLabel(const ServerVoice& voice) {
    // One pass each: a "%2" inside a name stays as it is.
    QString name = str2q(voice.name.empty() ? voice.uid : voice.name);
    if (hasOwnSpeakerName(voice)) {
        name = QStringLiteral("%1 (%2)").arg(name, str2q(voice.user_name));
    }
    QStringList parts{name};
    const std::string language =
        languageDisplayName(voice.lang, voice.eng.empty() ? voice.native : voice.eng);
    if (!language.empty()) {
        parts << str2q(language);
    }
    parts << voiceQualityText(voice.quality);
    return parts.join(QStringLiteral(" · "));
}

QString voiceQualityText(int quality) {
    // The scale is open at both ends: 0 or any negative value reads as low quality, 2 as medium,
    // and 3 or any larger value as high.
    const char* text = quality < 2 ? "low quality" : quality == 2 ? "medium quality" : "high quality";
    return QCoreApplication::translate("VoiceSelectorModel", text);
}
