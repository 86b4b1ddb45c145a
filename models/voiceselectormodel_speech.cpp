// Built-in voices and speech made on this computer: samples of voices the catalogue has none of, and
// the user's own text in any installed or built-in voice.

#include "models/samplesentences.h"
#include "models/voiceselectormodel.h"
#include "models/voiceselectormodel_sort.h"

#include "common/logging.h"
#include "common/myitemmodel.h"
#include "common/q2str.h"
#include "tts/ttsworker.h"
#include "voices/builtinvoices.h"

#include <QFileInfo>

#include <algorithm>

namespace {

// Local speech goes beside the catalogue's samples, as WAV: "….local.wav" for a voice's sample (kept),
// "….speak.wav" for the user's text (replaced each time).
QString speechPath(const LocalVoice& voice, const char* kind) {
    // A sample path "dir/voice.ext" with kind "local" gives "dir/voice.local.wav". An empty sample
    // path means there is no cache folder, so the result is "". A path without a dot is kept
    // whole, because QString::left(-1) returns the entire string.
    const QString sample = str2q(voiceSamplePath(voice.uid, voice.spk));
    if (sample.isEmpty()) {
        return QString();
    }
    return sample.left(sample.lastIndexOf(QLatin1Char('.'))) + QLatin1Char('.') + QLatin1String(kind) +
           QStringLiteral(".wav");
}

} // namespace

void VoiceSelectorModel::loadBuiltinVoices() {
    // builtinPending_ stops a second load while one is running, and a filled builtinAll_ means the
    // voices are already loaded. A load that returns no voices leaves builtinAll_ empty, so a
    // later call loads again.
    if (isClosing_ || builtinPending_ || !builtinAll_.empty()) {
        return;
    }
    builtinPending_ = true;
    changeBusy(LocalVoicesBusy, +1);
    queue([](const Post&) -> Completion {
        std::vector<LocalVoice> voices = builtinVoices();
        // The completion fills builtinAll_ and clears the pending flag before it lowers the busy
        // count.
        return [voices = std::move(voices)](VoiceSelectorModel& m) mutable {
            m.builtinPending_ = false;
            m.builtinAll_ = std::move(voices);
            m.showBuiltinVoices();
            m.changeBusy(LocalVoicesBusy, -1);
        };
    });
}

void VoiceSelectorModel::filterBuiltinVoices(const QString& keyword) {
    // The keyword is lowered and trimmed here because matchesKeyword expects it in that form.
    builtinKeyword_ = keyword.toLower().trimmed();
    showBuiltinVoices();
}

void VoiceSelectorModel::showBuiltinVoices() {
    // About a hundred and thirty short rows: filtering them here costs nothing worth a worker trip.
    builtinShown_.clear();
    for (const LocalVoice& voice : builtinAll_) {
        if (builtinKeyword_.isEmpty() || matchesKeyword(voice, builtinKeyword_)) {
            builtinShown_.push_back(voice);
        }
    }
    // A full reset is used because filtering can change any row.
    builtinVoicesModel_->updateReset();
}

// Installed voices are searched before built-in ones, so when both have the same uid and spk the
// installed one wins. voice is written only on success.
bool VoiceSelectorModel::knownVoice(const QString& uid, int spk, LocalVoice& voice) const {
    const std::string key = q2str(uid);
    for (const std::vector<LocalVoice>* list : {&localVoiceList_, &builtinAll_}) {
        const auto it = std::find_if(list->begin(), list->end(),
                                     [&](const LocalVoice& v) { return v.uid == key && v.spk == spk; });
        if (it != list->end()) {
            voice = *it;
            return true;
        }
    }
    return false;
}

void VoiceSelectorModel::playLocalSample(const LocalVoice& voice, uint64_t gen) {
    const QString path = speechPath(voice, "local");
    if (path.isEmpty()) {
        showError(tr("The sample could not be made: there is no cache folder."));
        return;
    }
    // A sample made before is kept, like a catalogue sample; one that cannot be played is made anew.
    if (QFileInfo::exists(path)) {
        startSample(path, str2q(voice.uid), voice.spk, gen);
        return;
    }
    speakInto(voice, sampleSentence(str2q(voice.lang), str2q(voice.native)), path, gen);
}

void VoiceSelectorModel::speakText(const QString& uid, int spk, const QString& text) {
    if (isClosing_) {
        return;
    }
    LocalVoice voice;
    if (text.trimmed().isEmpty() || !knownVoice(uid, spk, voice)) {
        return;
    }
    const QString path = speechPath(voice, "speak");
    if (path.isEmpty()) {
        showError(tr("The text could not be spoken: there is no cache folder."));
        return;
    }
    // Raising sampleGen_ makes this request supersede any sample that is pending or playing, and
    // its own result is dropped if another request follows it.
    speakInto(voice, text.trimmed(), path, ++sampleGen_);
}

void VoiceSelectorModel::speakInto(const LocalVoice& voice, const QString& text, const QString& path,
                                   uint64_t gen) {
    // The task manager is created on first use and then kept; it takes workerProgram_ as it stands
    // at that moment.
    if (!speech_) {
        speech_ = std::make_unique<TTSTaskMgr>(1);
        speech_->setWorkerProgram(workerProgram_);
    }
    changeBusy(SpeechBusy, +1);
    const uint64_t epoch = epoch_;
    const QString uid = str2q(voice.uid);
    const int spk = voice.spk;
    tts_convert_process_client(
        *speech_, voice, 1.0f, {q2str(text)}, q2str(path),
        [this, epoch, gen, uid, spk, path](bool ok, const std::string& message, double) {
            // A callback from before epoch_ changed returns before touching anything, including
            // the busy count.
            if (epoch != epoch_) {
                return;
            }
            changeBusy(SpeechBusy, -1);
            if (isClosing_ || gen != sampleGen_) {
                return;
            }
            if (!ok) {
                qCInfo(lcModels) << "speaking with" << uid << spk << "failed:" << message.c_str();
                showError(tr("The voice could not speak the text.") + QStringLiteral("<br/>") +
                          str2q(message).toHtmlEscaped());
                return;
            }
            startSample(path, uid, spk, gen);
        });
}
