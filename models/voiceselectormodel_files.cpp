// "Add voice from files…": a Piper voice the user already has, copied into the store on the worker.

#include "models/voiceselectormodel.h"

#include "common/logging.h"
#include "common/q2str.h"
#include "voices/voicefiles.h"

namespace {

const QLatin1String kModelSuffix(".onnx");
const QLatin1String kConfigSuffix(".onnx.json");

// The model and its configuration among the chosen files: the configuration may be left out when it
// lies beside the model, and the model when it lies beside the configuration. False when the choice
// is not one voice.
bool voiceFilePair(const QList<QUrl>& files, QString& model, QString& config) {
    QStringList models;
    QStringList configs;
    for (const QUrl& url : files) {
        const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
        if (path.endsWith(kConfigSuffix)) {
            configs << path;
        } else if (path.endsWith(kModelSuffix)) {
            models << path;
        } else {
            return false;
        }
    }
    if (models.size() > 1 || configs.size() > 1 || (models.isEmpty() && configs.isEmpty())) {
        return false;
    }
    model = models.isEmpty() ? configs.first().chopped(kConfigSuffix.size() - kModelSuffix.size())
                             : models.first();
    config = configs.isEmpty() ? model + QStringLiteral(".json") : configs.first();
    return true;
}

} // namespace

void VoiceSelectorModel::addVoiceFiles(const QList<QUrl>& files) {
    if (isClosing_ || files.isEmpty()) {
        return;
    }
    QString model;
    QString config;
    if (!voiceFilePair(files, model, config)) {
        showError(tr(
            "Choose one voice: its .onnx file, and its .onnx.json file when it is not in the same folder."));
        return;
    }
    changeBusy(LocalVoicesBusy, +1);
    queue([model = q2str(model), config = q2str(config)](const Post&) -> Completion {
        std::string uid;
        std::string err;
        const bool ok = importVoiceFiles(model, config, uid, err);
        return [ok, uid, err](VoiceSelectorModel& m) { m.finishAddVoiceFiles(ok, uid, err); };
    });
}

void VoiceSelectorModel::finishAddVoiceFiles(bool ok, const std::string& uid, const std::string& err) {
    changeBusy(LocalVoicesBusy, -1);
    if (!ok) {
        qCInfo(lcModels) << "adding voice files failed:" << err.c_str();
        showError(str2q(err).toHtmlEscaped());
        return;
    }
    loadLocalVoices();
    emit voiceFilesAdded(str2q(uid));
}
