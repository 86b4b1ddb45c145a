/*
 * Holds the values of the project settings form and checks them. The constructor proposes a name
 * built from today's date and passed through validPath under the projects folder. Each setter
 * emits its change signal only on a real change: speeds are compared with a relative tolerance,
 * and voices by uid and spk. ok checks the name, then the voice, then the speed. It shows an alert
 * for the first one that fails, or emits okTodo when all pass.
 */
#include "models/projectsettingformmodel.h"

#include "common/messageboxcontext.h"
#include "common/q2str.h"
#include "common/qt_osdirs.h"
#include "project/pathutil.h"
#include "voices/localvoices.h"

#include <QDate>

#include <cmath>
#include <filesystem>

namespace {

// Equal when |a - b| * 100000 <= min(|a|, |b|).
bool sameSpeed(float a, float b) {
    // Relative tolerance: 1.0 and 1.000005 differ by 0.5 once scaled, which is at most 1, so they
    // are equal. 1.0 and 1.0001 give 10, so they differ. Zero equals only zero.
    return std::fabs(a - b) * 100000.f <= std::min(std::fabs(a), std::fabs(b));
}

// Voices are the same speaker when uid and spk agree.
bool sameVoice(const QVariant& a, const QVariant& b) {
    // An invalid variant and a LocalVoice differ in type, so choosing the first voice always emits
    // voiceChanged.
    if (a.userType() != b.userType()) {
        return false;
    }
    if (a.userType() == qMetaTypeId<LocalVoice>()) {
        const LocalVoice va = a.value<LocalVoice>();
        const LocalVoice vb = b.value<LocalVoice>();
        return va.uid == vb.uid && va.spk == vb.spk;
    }
    // Other types use QVariant equality, so two invalid variants count as equal.
    return a == b;
}

bool hasVoice(const QVariant& voice) {
    // A LocalVoice with an empty uid counts as no voice.
    return voice.canConvert<LocalVoice>() && !voice.value<LocalVoice>().uid.empty();
}

void alert(const QString& message) {
    MessageBoxContext::global()->alert(QString(), message, {}, MessageBoxContext::Alert);
}

} // namespace

ProjectSettingFormModel::ProjectSettingFormModel(QObject* parent) : QObject(parent) {
    const QString base =
        QStringLiteral("Project-%1").arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
    // Only the filename of the path that validPath returns becomes the proposed name.
    projectName_ = str2q(validPath(std::filesystem::path(projectsDir()) / q2str(base)).filename().string());
}

void ProjectSettingFormModel::setProjectName(const QString& name) {
    if (projectName_ == name) {
        return;
    }
    projectName_ = name;
    emit projectNameChanged();
}

void ProjectSettingFormModel::setSrate(float srate) {
    if (sameSpeed(srate_, srate)) {
        return;
    }
    srate_ = srate;
    emit srateChanged();
}

void ProjectSettingFormModel::setVoice(const QVariant& voice) {
    if (sameVoice(voice_, voice)) {
        return;
    }
    voice_ = voice;
    emit voiceChanged();
}

void ProjectSettingFormModel::ok() {
    // Trimmed, so a name made only of spaces is rejected.
    if (projectName_.trimmed().isEmpty()) {
        alert(tr("IDS_EMPTY_PROJECT_NAME"));
        return;
    }
    if (!hasVoice(voice_)) {
        alert(tr("IDS_EMPTY_DEFAULT_VOCIE"));
        return;
    }
    // Half a slider step of tolerance, so that 0.1 and 2.0 pass after float rounding.
    if (!std::isfinite(srate_) || srate_ < kMinSrate - 0.05f || srate_ > kMaxSrate + 0.05f) {
        alert(tr("IDS_SPEED_OUT_OF_RANGE"));
        return;
    }
    emit okTodo();
}
