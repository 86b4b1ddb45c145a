// Row values of the three list models: role names in the order the documents use them.

#include "models/voiceselectormodel.h"

#include "common/myitemmodel.h"
#include "common/q2str.h"
#include "voices/builtinvoices.h"

#include <QLocale>

namespace {

// The role index follows serverLangModel_'s role names: 0 is "lang", 1 is "eng_name" and 2 is
// "native_name"; any other index gives an invalid QVariant.
QVariant langValue(const ServerVoiceLang& lang, int role) {
    switch (role) {
    case 0:
        return str2q(lang.lang);
    case 1:
        return str2q(lang.name);
    case 2:
        return str2q(lang.native);
    default:
        return QVariant();
    }
}

// These are roles 0 to 7 of the catalogue list, in the order of serverVoicesModel_'s role names;
// roles 8 to 11 need model state and are answered in setUpListModels. Role 7 ("language") is the
// language's English name.
QVariant serverVoiceValue(const ServerVoice& voice, int role) {
    switch (role) {
    case 0:
        return str2q(voice.uid);
    case 1:
        return voice.spk;
    case 2:
        return str2q(voice.name);
    case 3:
        return voice.quality;
    case 4:
        return voice.sex;
    case 5:
        return QVariant::fromValue(voice);
    case 6:
        return str2q(voice.user_name);
    case 7:
        return str2q(voice.eng);
    default:
        return QVariant();
    }
}

// "63 MB"; "" when the catalogue does not say.
QString sizeText(int64_t bytes) {
    // Ten MiB or more is shown without decimals and smaller sizes with one: 66060288 bytes give
    // "63 MB" and 5242880 bytes give "5.0 MB".
    return bytes > 0 ? QLocale().formattedDataSize(bytes, bytes >= (int64_t(10) << 20) ? 0 : 1,
                                                   QLocale::DataSizeTraditionalFormat)
                     : QString();
}

// What keeps a voice from speaking its language well on this computer; "" when nothing does.
QString languageNotice(const std::string& lang) {
    // The notice names the espeak version reported at run time.
    return chineseNeedsNewerEspeak(lang)
               ? VoiceSelectorModel::tr(
                     "Chinese text needs espeak-ng 1.52; with %1 it is read as English words.")
                     .arg(str2q(espeakVersion()))
               : QString();
}

// Role 8 ("idx") returns the row, so a delegate knows its position in the current, possibly
// filtered, list.
QVariant localVoiceValue(const LocalVoice& voice, int row, int role) {
    switch (role) {
    case 0:
        return str2q(voice.eng);
    case 1:
        return str2q(voice.native);
    case 2:
        return str2q(voice.uid);
    case 3:
        return voice.spk;
    case 4:
        return str2q(voice.name);
    case 5:
        return voice.quality;
    case 6:
        return voice.sex;
    case 7:
        return QVariant::fromValue(voice);
    case 8:
        return row;
    case 9:
        return str2q(voice.user_name);
    case 10:
        return languageNotice(voice.lang);
    default:
        return QVariant();
    }
}

// The list is captured by reference, not copied, so each row count reads the member's current size
// and a list refilled later is counted correctly. The list must outlive the model that uses the
// counter.
template <typename List> MyItemModel::RowCounter counter(const List& list) {
    return [&list] { return static_cast<int>(list.size()); };
}

} // namespace

void VoiceSelectorModel::setUpListModels() {
    serverLangModel_->roles =
        QStringList{QStringLiteral("lang"), QStringLiteral("eng_name"), QStringLiteral("native_name")};
    serverLangModel_->rowCounter = counter(serverLangs_);
    serverLangModel_->valueProvider = [this](int row, int role, const QString&) {
        return langValue(serverLangs_[static_cast<size_t>(row)], role);
    };

    // user_name (the speaker's own name) comes last: it tells apart the speakers of one model.
    serverVoicesModel_->roles =
        QStringList{QStringLiteral("uid"), QStringLiteral("spk"), QStringLiteral("name"),
                    QStringLiteral("quality"), QStringLiteral("sex"), QStringLiteral("voice"),
                    QStringLiteral("user_name"), QStringLiteral("language"),
                    // Marks of what is installed: this speaker, or its model (another speaker installed it).
                    QStringLiteral("installed"), QStringLiteral("model_installed"),
                    QStringLiteral("size_text"), QStringLiteral("notice")};
    serverVoicesModel_->rowCounter = counter(shownServerVoices_);
    // Roles 8 to 11 read installedKeys_, installedUids_ and the catalogue entry; lower roles go to
    // serverVoiceValue.
    serverVoicesModel_->valueProvider = [this](int row, int role, const QString&) -> QVariant {
        const ServerVoice& voice = shownServerVoices_[static_cast<size_t>(row)];
        switch (role) {
        case 8:
            // "installed" needs this exact (uid, spk) pair, while role 9 needs only the uid, so it
            // also counts another speaker of the same model.
            return installedKeys_.count({voice.uid, voice.spk}) > 0;
        case 9:
            return installedUids_.count(voice.uid) > 0;
        case 10:
            return sizeText(voice.size);
        case 11:
            return languageNotice(voice.lang);
        default:
            return serverVoiceValue(voice, role);
        }
    };

    localVoicesModel_->roles =
        QStringList{QStringLiteral("eng_name"),  QStringLiteral("native_name"), QStringLiteral("uid"),
                    QStringLiteral("spk"),       QStringLiteral("name"),        QStringLiteral("quality"),
                    QStringLiteral("sex"),       QStringLiteral("voice"),       QStringLiteral("idx"),
                    QStringLiteral("user_name"), QStringLiteral("notice")};
    localVoicesModel_->rowCounter = counter(localVoiceList_);
    localVoicesModel_->valueProvider = [this](int row, int role, const QString&) {
        return localVoiceValue(localVoiceList_[static_cast<size_t>(row)], row, role);
    };

    // Built-in rows use the same role names and values as the installed list, so one delegate can
    // show both.
    builtinVoicesModel_->roles = localVoicesModel_->roles;
    builtinVoicesModel_->rowCounter = counter(builtinShown_);
    builtinVoicesModel_->valueProvider = [this](int row, int role, const QString&) {
        return localVoiceValue(builtinShown_[static_cast<size_t>(row)], row, role);
    };
}

// Returns the same text as the lists' "notice" role, for callers that hold a single voice.
QString VoiceSelectorModel::voiceNotice(const LocalVoice& voice) const {
    return languageNotice(voice.lang);
}
