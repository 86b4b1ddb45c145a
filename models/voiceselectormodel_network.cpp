// Samples and installation: the model's cancellable network work.

#include "models/voiceselectormodel.h"

#include "common/logging.h"
#include "common/myitemmodel.h"
#include "common/q2str.h"
#include "voices/builtinvoices.h"
#include "voices/installfailure.h"

#include <QFileInfo>

#include <filesystem>

namespace {

// Each request key starts with one of these prefixes, so the cancelers of all samples or of all
// installations can be found by prefix in the one shared map.
const QLatin1String kSamplePrefix("playSample|");
const QLatin1String kInstallPrefix("installVoice|");

// The key of one request in the cancelers: "playSample|uid|spk" or "installVoice|uid|spk".
QString requestKey(QLatin1String prefix, const QString& uid, int spk) {
    return prefix + uid + QLatin1Char('|') + QString::number(spk);
}

} // namespace

// Sources are tried in order: a built-in voice known here is spoken locally, a sample already in
// the cache plays at once, and anything else is downloaded. Each call raises sampleGen_, so
// completions that carry an older gen are dropped later.
void VoiceSelectorModel::playSample(const QString& uid, int spk) {
    if (isClosing_) {
        return;
    }
    // Only the latest request plays; downloads for older ones are not needed any more.
    const uint64_t gen = ++sampleGen_;
    const QString key = requestKey(kSamplePrefix, uid, spk);
    // Downloads of every other sample are cancelled and removed from the map; the entry for this
    // key, if there is one, is left alone.
    cancelSampleDownloadsExcept(key);
    // The catalogue has no samples of built-in voices: they are made here.
    LocalVoice voice;
    if (isBuiltinVoiceUid(q2str(uid)) && knownVoice(uid, spk, voice)) {
        playLocalSample(voice, gen);
        return;
    }
    const QString cached = str2q(voiceSamplePath(q2str(uid), spk));
    if (QFileInfo::exists(cached)) {
        // The key is passed on as the retry key: if the cached file cannot be played, startSample
        // fetches it once more with refetch set.
        startSample(cached, uid, spk, gen, key);
        return;
    }
    fetchSample(uid, spk, gen, false);
}

// The download runs on a worker through queue(), and the returned completion hands the result to
// finishSampleDownload. The busy count raised here is lowered there on every path.
void VoiceSelectorModel::fetchSample(const QString& uid, int spk, uint64_t gen, bool refetch) {
    const QString key = requestKey(kSamplePrefix, uid, spk);
    const Canceler token = takeCanceler(key);
    changeBusy(ServerVoicesBusy, +1);
    queue([uidBytes = q2str(uid), spk, token, key, gen, uid, refetch](const Post&) -> Completion {
        std::string err;
        std::string path;
        // A token cancelled before the worker starts skips the download, leaving path and err
        // empty.
        if (!token->isCanceled()) {
            if (refetch) {
                // The cached copy could not be decoded: fetch it anew.
                std::error_code ec;
                // The error_code form of remove does not throw when the file is missing or cannot
                // be deleted.
                std::filesystem::remove(std::filesystem::u8path(voiceSamplePath(uidBytes, spk)), ec);
            }
            path = downloadServerVoiceSample(uidBytes, spk, err, token.get());
        }
        // Everything is captured by value because the completion runs later, after these locals
        // are gone.
        return [=](VoiceSelectorModel& m) {
            m.finishSampleDownload(key, token, gen, uid, spk, refetch, path, err);
        };
    });
}

// erase returns the next iterator, which keeps the loop valid while entries are removed.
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
                                              const QString& uid, int spk, bool refetch,
                                              const std::string& path, const std::string& err) {
    // The canceler is released and the busy count lowered before any early return, so both stay
    // balanced even when the result is thrown away.
    const bool cancelled = token->isCanceled();
    releaseCanceler(key, token);
    changeBusy(ServerVoicesBusy, -1);
    // The result is discarded when the model is closing, when the token was cancelled, or when a
    // newer playSample or speakText raised sampleGen_ in the meantime (gen 4 arriving after
    // sampleGen_ became 5).
    if (isClosing_ || cancelled || gen != sampleGen_) {
        return;
    }
    if (!path.empty()) {
        // After a refetch the retry key is empty, so a second failure to play shows an error
        // instead of fetching again in a loop.
        startSample(str2q(path), uid, spk, gen, refetch ? QString() : key);
        return;
    }
    // An installed voice speaks a sample of its own when the catalogue has none for it or cannot be
    // reached.
    LocalVoice voice;
    if (knownVoice(uid, spk, voice)) {
        qCInfo(lcModels) << "sample of" << uid << spk << "not fetched, made here instead:" << err.c_str();
        playLocalSample(voice, gen);
        return;
    }
    qCInfo(lcModels) << "sample of" << uid << spk << "not fetched:" << err.c_str();
    showError(sampleErrorText(uid, spk, err));
}

// The voice is looked up in the full catalogue for its display name; when it is absent, the name
// is built from uid and spk alone. The classifier sorts err into a failure kind, and only
// unreachable and interrupted failures get their own wording.
QString VoiceSelectorModel::sampleErrorText(const QString& uid, int spk, const std::string& err) const {
    LocalVoice shown;
    shown.uid = q2str(uid);
    shown.spk = spk;
    const std::string key = shown.uid;
    for (const ServerVoice& v : allServerVoices_) {
        if (v.uid == key && v.spk == spk) {
            static_cast<ServerVoice&>(shown) = v;
            break;
        }
    }
    // The name is escaped because the message is shown as HTML, as the "<br/>" in other error
    // texts shows.
    const QString name = voiceDisplay(shown).toHtmlEscaped();
    std::string detail;
    switch (classifyInstallFailure(err, detail)) {
    case InstallFailure::Unreachable:
        return tr("The sample of “%1” could not be fetched: the voice collection could not be reached. Check "
                  "the internet connection, then try again.")
            .arg(name);
    case InstallFailure::Interrupted:
        return tr("The sample of “%1” could not be fetched: the connection broke off. Try again.").arg(name);
    default:
        return tr("The sample of “%1” could not be fetched. Try again later; the log says why.").arg(name);
    }
}

// onStart records which request is playing, and onFinished clears that record and decides whether
// to retry. Both capture gen so that overlapping requests can be told apart.
void VoiceSelectorModel::startSample(const QString& path, const QString& uid, int spk, uint64_t gen,
                                     const QString& retryKey) {
    auto onStart = [this, uid, spk, gen] {
        playingGen_ = gen;
        playingUid_ = uid;
        playingSpk_ = spk;
        emit playingSampleChanged();
    };
    auto onFinished = [this, gen, uid, spk, retryKey](bool ok, const QString& message) {
        // Only the request that set the playing state may clear it, so a newer sample that started
        // meanwhile keeps its state. The second test skips a redundant signal when nothing is
        // marked as playing.
        if (playingGen_ == gen && (!playingUid_.isEmpty() || playingSpk_ != -1)) {
            playingUid_.clear();
            playingSpk_ = -1;
            emit playingSampleChanged();
        }
        // Successful playback, a superseded request or a closing model all end here without a
        // message.
        if (ok || gen != sampleGen_ || isClosing_) {
            return;
        }
        if (!retryKey.isEmpty()) {
            qCInfo(lcModels) << "cached sample of" << uid << spk
                             << "cannot be played, fetching it again:" << message;
            fetchSample(uid, spk, gen, true);
            return;
        }
        showError(tr("The sample could not be played.") + QStringLiteral("<br/>") + message.toHtmlEscaped());
    };
    player_.play(path, onFinished, onStart);
}

// The installation runs on a worker, which posts progress back while it runs; the completion then
// calls finishInstall. installGen_ is raised on each call so that showInstallProgress ignores
// progress from earlier installations.
void VoiceSelectorModel::installVoice(const ServerVoice& voice) {
    if (isClosing_) {
        return;
    }
    const QString key = requestKey(kInstallPrefix, str2q(voice.uid), voice.spk);
    const Canceler token = takeCanceler(key);
    const uint64_t gen = ++installGen_;
    changeBusy(InstallBusy, +1);
    // Clears the progress text left over from a previous installation.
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
            // Progress reports of 40, 40 and 41 with the same text post two updates, one for 40
            // and one for 41.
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
            // The local listing is searched only after a successful install; the entry it finds is
            // the one the GUI adds.
            found = ok && findLocalVoice(voice.uid, voice.spk, installed);
        }
        return [=](VoiceSelectorModel& m) { m.finishInstall(key, token, voice, ok, found, installed, err); };
    });
}

// Each running install is marked as cancelled by the user before its token is cancelled, so
// finishInstall can tell this apart from other cancellation. The entries stay in cancelers_ until
// their completions release them.
void VoiceSelectorModel::cancelInstall() {
    for (const auto& entry : cancelers_) {
        if (entry.first.startsWith(kInstallPrefix)) {
            cancelledInstalls_.insert(entry.first);
            entry.second->cancel();
        }
    }
}

void VoiceSelectorModel::showInstallProgress(uint64_t gen, int percent, const std::string& text) {
    if (gen != installGen_ || isClosing_) {
        return;
    }
    setVoiceInstallProgress(tr("Progress: %1%").arg(percent) + QStringLiteral("<br/>") +
                            str2q(text).toHtmlEscaped());
}

void VoiceSelectorModel::finishInstall(const QString& key, const Canceler& token, const ServerVoice& voice,
                                       bool ok, bool found, const LocalVoice& installed,
                                       const std::string& err) {
    const bool cancelled = token->isCanceled();
    // erase returns 1 only when cancelInstall marked this key, and it also clears the mark so that
    // it cannot carry over to a later install of the same voice.
    const bool byUser = cancelledInstalls_.erase(key) > 0;
    releaseCanceler(key, token);
    changeBusy(InstallBusy, -1);
    if (isClosing_) {
        return;
    }
    if (ok && found) {
        // Finished before the cancel took: it is installed all the same.
        std::set<VoiceKey> keys = installedKeys_;
        keys.emplace(installed.uid, installed.spk);
        setInstalled(std::move(keys));
        if (!cancelled) {
            emit voiceInstalled(installed);
        }
        return;
    }
    // A cancelled installation says only that it stopped; whatever it finished shows on the next listing.
    if (cancelled) {
        // Only a cancel made by the user is announced; any other cancellation shows nothing.
        if (byUser) {
            LocalVoice shown;
            static_cast<ServerVoice&>(shown) = voice;
            emit installCancelled(voiceDisplay(shown));
        }
        return;
    }
    // When ok is true but found is false, the installer reported success yet the voice is not in
    // the local listing.
    if (!ok) {
        qCInfo(lcModels) << "install of" << voice.uid.c_str() << voice.spk << "failed:" << err.c_str();
        showError(installErrorText(voice, err));
    } else {
        showError(tr("IDS_FIND_INSTALLED_VOICE_FAILED"));
    }
}

// Each failure kind is mapped to its own advice; Disk also shows the detail the classifier
// extracted, escaped like the name. Other, and any value not listed, fall through to the general
// text below.
QString VoiceSelectorModel::installErrorText(const ServerVoice& voice, const std::string& err) const {
    LocalVoice shown;
    static_cast<ServerVoice&>(shown) = voice;
    const QString name = voiceDisplay(shown).toHtmlEscaped();
    std::string detail;
    switch (classifyInstallFailure(err, detail)) {
    case InstallFailure::Unreachable:
        return tr("“%1” could not be installed: the voice collection could not be reached. Check the "
                  "internet connection, then press Install again.")
            .arg(name);
    case InstallFailure::Interrupted:
        return tr("The download of “%1” was interrupted: the connection broke off. Press Install again to "
                  "continue where it stopped.")
            .arg(name);
    case InstallFailure::Refused:
        return tr("“%1” could not be downloaded: the voice collection did not hand it out. Try again later.")
            .arg(name);
    case InstallFailure::NotOffered:
        return tr("“%1” is not offered by the voice collection any more. Press Retry to read the current "
                  "list, then choose another voice.")
            .arg(name);
    case InstallFailure::Damaged:
        return tr("The download of “%1” arrived damaged and was removed. Press Install again to download "
                  "it anew.")
            .arg(name);
    case InstallFailure::Disk:
        return tr("“%1” could not be saved on this computer (%2). Free some disk space or check the "
                  "voices folder's permissions, then press Install again.")
            .arg(name, str2q(detail).toHtmlEscaped());
    case InstallFailure::Other:
        break;
    }
    return tr("“%1” could not be installed. Press Install again; if it keeps failing, the log says why.")
        .arg(name);
}

// The set is taken by value so callers can move into it, and an identical set returns early
// without a refresh. installedUids_ is rebuilt from the keys so that role 9 marks every speaker of
// a model once any one of its speakers is installed.
void VoiceSelectorModel::setInstalled(std::set<VoiceKey> installed) {
    if (installed == installedKeys_) {
        return;
    }
    installedKeys_ = std::move(installed);
    installedUids_.clear();
    for (const VoiceKey& key : installedKeys_) {
        installedUids_.insert(key.first);
    }
    if (!shownServerVoices_.empty()) {
        // Every shown row is refreshed, since the installed marks of any row may have changed.
        serverVoicesModel_->update(0, static_cast<int>(shownServerVoices_.size()));
    }
}
