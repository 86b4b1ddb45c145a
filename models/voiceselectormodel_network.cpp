// Samples and installation: the model's cancellable network work.

#include "models/voiceselectormodel.h"

#include "common/logging.h"
#include "common/q2str.h"

#include <QFileInfo>

namespace {

const QLatin1String kSamplePrefix("playSample|");

// The key of one request in the cancelers: "playSample|uid|spk" or "installVoice|uid|spk".
QString requestKey(QLatin1String prefix, const QString& uid, int spk) {
    return prefix + uid + QLatin1Char('|') + QString::number(spk);
}

} // namespace

void VoiceSelectorModel::playSample(const QString& uid, int spk) {
    if (isClosing_) {
        return;
    }
    // Only the latest request plays; downloads for older ones are not needed any more.
    const uint64_t gen = ++sampleGen_;
    const QString key = requestKey(kSamplePrefix, uid, spk);
    cancelSampleDownloadsExcept(key);
    const std::string uidBytes = q2str(uid);
    const QString cached = str2q(voiceSamplePath(uidBytes, spk));
    if (QFileInfo::exists(cached)) {
        startSample(cached, uid, spk, gen);
        return;
    }
    const Canceler token = takeCanceler(key);
    changeBusy(ServerVoicesBusy, +1);
    queue([uidBytes, spk, token, key, gen, uid](const Post&) -> Completion {
        std::string err;
        std::string path;
        if (!token->isCanceled()) {
            path = downloadServerVoiceSample(uidBytes, spk, err, token.get());
        }
        return [=](VoiceSelectorModel& m) { m.finishSampleDownload(key, token, gen, uid, spk, path, err); };
    });
}

void VoiceSelectorModel::cancelSampleDownloadsExcept(const QString& key) {
    for (auto it = cancelers_.begin(); it != cancelers_.end();) {
        if (it->first.startsWith(kSamplePrefix) && it->first != key) {
            it->second->cancel();
            it = cancelers_.erase(it);
        } else {
            ++it;
        }
    }
}

void VoiceSelectorModel::finishSampleDownload(const QString& key, const Canceler& token, uint64_t gen,
                                              const QString& uid, int spk, const std::string& path,
                                              const std::string& err) {
    const bool cancelled = token->isCanceled();
    releaseCanceler(key, token);
    changeBusy(ServerVoicesBusy, -1);
    if (isClosing_ || cancelled) {
        return;
    }
    if (path.empty()) {
        showError(networkErrorText(err));
    } else if (gen == sampleGen_) {
        startSample(str2q(path), uid, spk, gen);
    }
}

void VoiceSelectorModel::startSample(const QString& path, const QString& uid, int spk, uint64_t gen) {
    auto onStart = [this, uid, spk, gen] {
        playingGen_ = gen;
        playingUid_ = uid;
        playingSpk_ = spk;
        emit playingSampleChanged();
    };
    auto onFinished = [this, gen](bool ok, const QString& message) {
        if (playingGen_ == gen && (!playingUid_.isEmpty() || playingSpk_ != -1)) {
            playingUid_.clear();
            playingSpk_ = -1;
            emit playingSampleChanged();
        }
        if (!ok && gen == sampleGen_ && !isClosing_) {
            showError(tr("The sample could not be played.") + QStringLiteral("<br/>") +
                      message.toHtmlEscaped());
        }
    };
    player_.play(path, onFinished, onStart);
}

void VoiceSelectorModel::installVoice(const ServerVoice& voice) {
    if (isClosing_) {
        return;
    }
    const QString key = requestKey(QLatin1String("installVoice|"), str2q(voice.uid), voice.spk);
    const Canceler token = takeCanceler(key);
    const uint64_t gen = ++installGen_;
    changeBusy(InstallBusy, +1);
    setVoiceInstallProgress(QString());
    queue([voice, token, key, gen](const Post& post) -> Completion {
        std::string err;
        bool ok = false;
        bool found = false;
        LocalVoice installed;
        if (!token->isCanceled()) {
            // libcurl reports progress many times a second; only changes are worth a trip to the GUI.
            int lastPercent = -1;
            std::string lastText;
            auto progress = [&](int percent, const std::string& text) {
                if (percent == lastPercent && text == lastText) {
                    return;
                }
                lastPercent = percent;
                lastText = text;
                post([gen, percent, text](VoiceSelectorModel& m) {
                    m.showInstallProgress(gen, percent, text);
                });
            };
            ok = installServerVoice(voice, err, progress, token.get());
            found = ok && findLocalVoice(voice.uid, voice.spk, installed);
        }
        return [=](VoiceSelectorModel& m) { m.finishInstall(key, token, ok, found, installed, err); };
    });
}

void VoiceSelectorModel::showInstallProgress(uint64_t gen, int percent, const std::string& text) {
    if (gen != installGen_ || isClosing_) {
        return;
    }
    setVoiceInstallProgress(tr("Progress: %1%").arg(percent) + QStringLiteral("<br/>") +
                            str2q(text).toHtmlEscaped());
}

void VoiceSelectorModel::finishInstall(const QString& key, const Canceler& token, bool ok, bool found,
                                       const LocalVoice& installed, const std::string& err) {
    const bool cancelled = token->isCanceled();
    releaseCanceler(key, token);
    changeBusy(InstallBusy, -1);
    // A cancelled installation says nothing; whatever it finished shows on the next listing.
    if (cancelled || isClosing_) {
        return;
    }
    if (!ok) {
        qCInfo(lcModels) << "install failed:" << err.c_str();
        showError(str2q(err).toHtmlEscaped());
    } else if (found) {
        emit voiceInstalled(installed);
    } else {
        showError(tr("IDS_FIND_INSTALLED_VOICE_FAILED"));
    }
}
