/*
 * Holds the voice selector model's shared plumbing. Property setters emit only on change. The
 * queue runs tasks on the worker and posts their completions back to the GUI thread. Busy
 * counters, one per kind, drive the loading properties, and cancel tokens are kept per key.
 * Closing takes two steps: close cancels network work and lets the worker drain; finishClose then
 * advances the epoch and every generation so that late completions are ignored, zeroes the busy
 * counts and emits toClose from the event loop.
 */
#include "models/voiceselectormodel.h"

#include "common/messageboxcontext.h"
#include "common/myitemmodel.h"
#include "common/q2str.h"
#include "models/voicelabel.h"
#include "tts/ttsworker.h"

#include <QQmlEngine>

#include <algorithm>

namespace {

// Every setter uses this: it writes the field and emits the given notify signal only when the
// value differs, so bindings get no signal for a repeated value.
template <typename T, typename Signal>
void assign(VoiceSelectorModel* model, T& field, const T& value, Signal changed) {
    if (field == value) {
        return;
    }
    field = value;
    emit(model->*changed)();
}

} // namespace

VoiceSelectorModel::VoiceSelectorModel(QObject* parent) : QObject(parent) {
    // These types are registered so that they can travel in queued signal and method calls.
    qRegisterMetaType<ServerVoice>("ServerVoice");
    qRegisterMetaType<LocalVoice>("LocalVoice");
    qRegisterMetaType<MyItemModel*>("MyItemModel*"); // the list accessors' type, for the documents
    serverLangModel_ = new MyItemModel(this);
    serverVoicesModel_ = new MyItemModel(this);
    localVoicesModel_ = new MyItemModel(this);
    builtinVoicesModel_ = new MyItemModel(this);
    // Handed to the documents through invokable calls: the model, not the script engine, owns them.
    for (MyItemModel* list : {serverLangModel_, serverVoicesModel_, localVoicesModel_, builtinVoicesModel_}) {
        QQmlEngine::setObjectOwnership(list, QQmlEngine::CppOwnership);
    }
    setUpListModels();
}

VoiceSelectorModel::~VoiceSelectorModel() {
    speech_.reset();
    // Cancel first, so that waiting for the worker never waits for a transfer.
    for (const auto& entry : cancelers_) {
        entry.second->cancel();
    }
    // With an empty callback nothing is posted back. wait blocks until the worker has stopped, so
    // postHandler_ is reset only once no task can still post through the pointer that queue
    // captured.
    worker_.close({});
    worker_.wait();
    postHandler_.reset();
}

void VoiceSelectorModel::setIsLoadingServerLangs(bool value) {
    assign(this, isLoadingServerLangs_, value, &VoiceSelectorModel::isLoadingServerLangsChanged);
}

void VoiceSelectorModel::setLoadServerLangsError(const QString& value) {
    assign(this, loadServerLangsError_, value, &VoiceSelectorModel::loadServerLangsErrorChanged);
}

void VoiceSelectorModel::setIsLoadingServerVoices(bool value) {
    assign(this, isLoadingServerVoices_, value, &VoiceSelectorModel::isLoadingServerVoicesChanged);
}

void VoiceSelectorModel::setIsInstallingVoice(bool value) {
    assign(this, isInstallingVoice_, value, &VoiceSelectorModel::isInstallingVoiceChanged);
}

void VoiceSelectorModel::setVoiceInstallProgress(const QString& value) {
    assign(this, voiceInstallProgress_, value, &VoiceSelectorModel::voiceInstallProgressChanged);
}

void VoiceSelectorModel::setLoadServerVoicesError(const QString& value) {
    assign(this, loadServerVoicesError_, value, &VoiceSelectorModel::loadServerVoicesErrorChanged);
}

void VoiceSelectorModel::setIsLoadingLocalVoices(bool value) {
    assign(this, isLoadingLocalVoices_, value, &VoiceSelectorModel::isLoadingLocalVoicesChanged);
}

void VoiceSelectorModel::setLoadLocalVoicesError(const QString& value) {
    assign(this, loadLocalVoicesError_, value, &VoiceSelectorModel::loadLocalVoicesErrorChanged);
}

void VoiceSelectorModel::setIsClosing(bool value) {
    assign(this, isClosing_, value, &VoiceSelectorModel::isClosingChanged);
}

void VoiceSelectorModel::setCurLang(const QString& value) {
    assign(this, curLang_, value, &VoiceSelectorModel::curLangChanged);
}

void VoiceSelectorModel::setCurLangDisplay(const QString& value) {
    assign(this, curLangDisplay_, value, &VoiceSelectorModel::curLangDisplayChanged);
}

void VoiceSelectorModel::setSortBy(Sort value) {
    assign(this, sortBy_, value, &VoiceSelectorModel::sortByChanged);
}

void VoiceSelectorModel::setServerSortBy(Sort value) {
    assign(this, serverSortBy_, value, &VoiceSelectorModel::serverSortByChanged);
}

void VoiceSelectorModel::setLocalSortBy(Sort value) {
    assign(this, localSortBy_, value, &VoiceSelectorModel::localSortByChanged);
}

void VoiceSelectorModel::setServerHasGenders(bool value) {
    assign(this, serverHasGenders_, value, &VoiceSelectorModel::serverHasGendersChanged);
}

void VoiceSelectorModel::setLocalHasGenders(bool value) {
    assign(this, localHasGenders_, value, &VoiceSelectorModel::localHasGendersChanged);
}

void VoiceSelectorModel::queue(Task task) {
    // The epoch at queue time travels with the task. A completion runs only if no close has
    // finished since, and an empty completion is skipped.
    const uint64_t epoch = epoch_;
    QThread* gui = thread();
    PostToThreadHandler* handler = &postHandler_;
    // The task is handed Post as well, so it can send intermediate completions before it returns
    // its final one, which is posted the same way.
    Post post = [this, epoch, gui, handler](Completion done) {
        handler->postToThread(
            [this, epoch, done = std::move(done)] {
                if (epoch == epoch_ && done) {
                    done(*this);
                }
            },
            gui);
    };
    worker_.run([task = std::move(task), post] { post(task(post)); });
}

void VoiceSelectorModel::changeBusy(Busy kind, int delta) {
    // This is a counter, not a flag, so overlapping requests of one kind keep the property true
    // until the last one ends: two loads give 2, the first to finish leaves 1 and the property
    // stays true. The count never drops below zero.
    busy_[kind] = std::max(0, busy_[kind] + delta);
    const bool busy = busy_[kind] > 0;
    switch (kind) {
    case LangsBusy:
        setIsLoadingServerLangs(busy);
        break;
    case ServerVoicesBusy:
        setIsLoadingServerVoices(busy);
        break;
    case InstallBusy:
        setIsInstallingVoice(busy);
        break;
    case LocalVoicesBusy:
        setIsLoadingLocalVoices(busy);
        break;
    // Speech has no public setter, so its property is updated here.
    case SpeechBusy:
        if (busy != isMakingSpeech_) {
            isMakingSpeech_ = busy;
            emit isMakingSpeechChanged();
        }
        break;
    case BusyKinds:
        break;
    }
}

QString VoiceSelectorModel::networkErrorText(const std::string& err) {
    return tr("Network connection error!") + QStringLiteral("<br/>") + str2q(err).toHtmlEscaped();
}

void VoiceSelectorModel::showError(const QString& message) {
    MessageBoxContext::global()->error(QString(), message, {}, MessageBoxContext::okText());
}

VoiceSelectorModel::Canceler VoiceSelectorModel::takeCanceler(const QString& key) {
    Canceler& token = cancelers_[key];
    // A cancelled token stays cancelled: a new request needs a fresh one.
    if (!token || token->isCanceled()) {
        token = std::make_shared<ServerCanceler>();
    }
    // Any cancel action left on a reused token is cleared, so a cancel that comes before the new
    // request sets its own action runs nothing stale.
    token->setCancelAction(nullptr);
    return token;
}

void VoiceSelectorModel::releaseCanceler(const QString& key, const Canceler& token) {
    const auto it = cancelers_.find(key);
    // Only the token this request took is erased. If a newer request under the same key has
    // replaced it, the newer token stays cancellable.
    if (it != cancelers_.end() && it->second == token) {
        cancelers_.erase(it);
    }
}

void VoiceSelectorModel::close() {
    if (isClosing_) {
        return;
    }
    setIsClosing(true);
    player_.stop();
    if (speech_) {
        speech_->clearPending();
    }
    for (const auto& entry : cancelers_) {
        entry.second->cancel();
    }
    // toClose is always emitted from the event loop, so a handler may discard the model.
    worker_.close([this] {
        QMetaObject::invokeMethod(
            this, [this] { finishClose(); }, Qt::QueuedConnection);
    });
}

void VoiceSelectorModel::finishClose() {
    // Queued tasks were dropped with their completions: nothing may stay busy or half-cancelled.
    ++epoch_;
    ++serverListGen_;
    ++serverViewGen_;
    ++localListGen_;
    ++localViewGen_;
    ++sampleGen_;
    ++installGen_;
    langsPending_ = false;
    builtinPending_ = false;
    serverFetchPending_ = false;
    cancelers_.clear();
    cancelledInstalls_.clear();
    for (int kind = 0; kind < BusyKinds; ++kind) {
        // Adding minus the current count drops each counter to zero, which clears every loading
        // property, whatever was still running.
        changeBusy(static_cast<Busy>(kind), -busy_[kind]);
    }
    setIsClosing(false);
    emit toClose();
}

QString VoiceSelectorModel::voiceDisplay(const LocalVoice& voice) const {
    return voiceLabel(voice);
}

QString VoiceSelectorModel::qualityText(int quality) const {
    return voiceQualityText(quality);
}
