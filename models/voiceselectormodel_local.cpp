// The installed side of the model: listing, sorting and removing installed speakers.

#include "models/voiceselectormodel.h"
#include "models/voiceselectormodel_sort.h"

#include "common/logging.h"
#include "common/messageboxcontext.h"
#include "common/myitemmodel.h"
#include "common/q2str.h"
#include "project/ttsproject.h"
#include "voices/voicelabels.h"

#include <QPointer>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

namespace {

// The names of the projects whose voices include (uid, spk); projects that cannot be read are left out.
QStringList projectsUsingVoice(const std::string& uid, int spk) {
    // Runs in the worker task of removeVoice; every listed project is opened to read its voices.
    std::vector<TTSProjectInfo> projects;
    ttsprojects(projects);
    QStringList names;
    for (const TTSProjectInfo& info : projects) {
        TTSProject project;
        // A project that fails to open counts as not using the voice.
        if (!project.open(std::filesystem::u8path(info.path))) {
            continue;
        }
        bool uses = false;
        // Once a match is found uses stays true while the remaining voices are visited.
        project.db.voices([&](const ProjectVoice& v) { uses = uses || (v.uid == uid && v.spk == spk); }, -1);
        if (uses) {
            names << str2q(info.name);
        }
    }
    return names;
}

// A voice is identified by uid and speaker number together: the same uid with another spk is
// another voice.
bool hasKey(const LocalVoice& voice, const std::pair<std::string, int>& key) {
    return voice.uid == key.first && voice.spk == key.second;
}

int rowWithKey(const std::vector<LocalVoice>& list, const std::pair<std::string, int>& key) {
    const auto it =
        std::find_if(list.begin(), list.end(), [&key](const LocalVoice& v) { return hasKey(v, key); });
    // Index of the first matching row, or -1 when none matches.
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

} // namespace

void VoiceSelectorModel::loadLocalVoices() {
    if (isClosing_) {
        return;
    }
    localVoiceList_.clear();
    localVoicesModel_->updateReset();
    changeBusy(LocalVoicesBusy, +1);
    setLoadLocalVoicesError(QString());
    setSortBy(IdAsc);
    setLocalSortBy(IdAsc);
    // A new source, shared with later resorts and removals, which read or shrink it when their
    // tasks run.
    auto source = std::make_shared<std::vector<LocalVoice>>();
    localSource_ = source;
    // listGen marks this listing for localVoicesLoaded; the new viewGen makes any resort still
    // queued drop its rows.
    const uint64_t listGen = ++localListGen_;
    const uint64_t viewGen = ++localViewGen_;
    queue([source, listGen, viewGen](const Post&) -> Completion {
        localVoices(*source);
        for (LocalVoice& voice : *source) {
            nameVoiceLanguage(voice);
        }
        // Sorted IdAsc in the task, matching the sort settings reset above.
        sortLocalVoices(*source, IdAsc);
        std::vector<LocalVoice> view = *source;
        return [listGen, viewGen, view = std::move(view)](VoiceSelectorModel& m) mutable {
            m.finishLocalView(listGen, viewGen, IdAsc, true, std::move(view));
        };
    });
}

void VoiceSelectorModel::resortLocalVoices(Sort order) {
    if (isClosing_) {
        return;
    }
    changeBusy(LocalVoicesBusy, +1);
    const uint64_t viewGen = ++localViewGen_;
    // The pointer is taken now but the vector is copied when the task runs, so a removal whose
    // task ran earlier is already applied.
    queue([source = localSource_, order, viewGen](const Post&) -> Completion {
        std::vector<LocalVoice> view = source ? *source : std::vector<LocalVoice>();
        sortLocalVoices(view, order);
        return [order, viewGen, view = std::move(view)](VoiceSelectorModel& m) mutable {
            // isLoad is false here, so the 0 listGen is never compared.
            m.finishLocalView(0, viewGen, order, false, std::move(view));
        };
    });
}

void VoiceSelectorModel::finishLocalView(uint64_t listGen, uint64_t viewGen, Sort order, bool isLoad,
                                         std::vector<LocalVoice> view) {
    // Taken before view is moved from.
    const int count = static_cast<int>(view.size());
    if (viewGen == localViewGen_) {
        // Only resorts keep rows in place; a load always resets the model.
        const bool sameRows = !isLoad && view.size() == localVoiceList_.size();
        localVoiceList_ = std::move(view);
        if (!isLoad) {
            setSortBy(order);
            setLocalSortBy(order);
        } else {
            // The gender flag and installed keys are rebuilt only on a load, since a resort
            // reorders the same voices.
            setLocalHasGenders(std::any_of(localVoiceList_.begin(), localVoiceList_.end(),
                                           [](const LocalVoice& v) { return v.sex == 1 || v.sex == 2; }));
            std::set<VoiceKey> keys;
            for (const LocalVoice& v : localVoiceList_) {
                keys.emplace(v.uid, v.spk);
            }
            setInstalled(std::move(keys));
        }
        if (sameRows) {
            localVoicesModel_->update(0, count);
        } else {
            localVoicesModel_->updateReset();
        }
    }
    // Released even when the rows were dropped. Example: a load at listGen 3 and viewGen 3, then a
    // resort at viewGen 4; the load's rows are dropped, but listGen 3 still matches, so
    // localVoicesLoaded fires with the load's count.
    changeBusy(LocalVoicesBusy, -1);
    // A sort asked for meanwhile brings the rows, but the listing itself has ended.
    if (isLoad && listGen == localListGen_) {
        emit localVoicesLoaded(count);
    }
}

int VoiceSelectorModel::rowOfVoice(const LocalVoice& voice, bool builtin) const {
    // builtin picks builtinShown_, otherwise localVoiceList_; -1 when the voice is not there.
    return rowWithKey(builtin ? builtinShown_ : localVoiceList_, {voice.uid, voice.spk});
}

int VoiceSelectorModel::localRow(const VoiceKey& key) const {
    return rowWithKey(localVoiceList_, key);
}

void VoiceSelectorModel::removeVoice(int idx) {
    // An index outside the list is ignored.
    if (isClosing_ || idx < 0 || idx >= static_cast<int>(localVoiceList_.size())) {
        return;
    }
    const LocalVoice& voice = localVoiceList_[static_cast<size_t>(idx)];
    // Key and name are copied, because the row may move or vanish while projects are read and the
    // question is open.
    const VoiceKey key{voice.uid, voice.spk};
    const QString shown = voiceDisplay(voice);
    // Which projects speak with the voice is read from their databases, on the worker.
    changeBusy(LocalVoicesBusy, +1);
    queue([key, shown](const Post&) -> Completion {
        QStringList users = projectsUsingVoice(key.first, key.second);
        return [key, shown, users](VoiceSelectorModel& m) { m.askToRemove(key, shown, users); };
    });
}

void VoiceSelectorModel::askToRemove(const VoiceKey& key, const QString& shown, const QStringList& projects) {
    // Released before the checks, balancing the count taken in removeVoice.
    changeBusy(LocalVoicesBusy, -1);
    // The voice may have gone meanwhile through a removal or reload; then no question is asked.
    if (isClosing_ || localRow(key) < 0) {
        return;
    }
    QString question = tr("IDS_CONFIRM_REMOVE_VOICE?");
    if (!projects.isEmpty()) {
        QStringList names;
        for (const QString& name : projects) {
            // Project names are escaped and quoted before they go into the question.
            names << QStringLiteral("“%1”").arg(name.toHtmlEscaped());
        }
        // One project is named alone; several give the count and a comma-separated list.
        question =
            projects.size() == 1
                ? tr("“%1” is used by the project %2. It cannot be played or exported with this voice "
                     "once it is deleted. Delete it anyway?")
                      .arg(shown.toHtmlEscaped(), names.first())
                : tr("“%1” is used by %2 projects: %3. They cannot be played or exported with this voice "
                     "once it is deleted. Delete it anyway?")
                      .arg(shown.toHtmlEscaped(), QString::number(projects.size()),
                           names.join(QStringLiteral(", ")));
    }
    // The answer may come after the model is gone; the QPointer is null then and the removal is
    // skipped.
    QPointer<VoiceSelectorModel> self(this);
    MessageBoxContext::global()->question(
        QString(), question,
        [self, key] {
            if (self) {
                self->removeConfirmed(key);
            }
        },
        {}, MessageBoxContext::Question, MessageBoxContext::yesText(), MessageBoxContext::noText());
}

void VoiceSelectorModel::removeConfirmed(const VoiceKey& key) {
    // Looked up again, since the list may have changed while the question was open.
    const int row = localRow(key);
    if (isClosing_ || row < 0) {
        return;
    }
    // A copy, since the task runs later and the row may move.
    const LocalVoice voice = localVoiceList_[static_cast<size_t>(row)];
    // Tasks queued earlier see the voice, later ones do not: the source loses it in queue order.
    queue([voice, key, source = localSource_](const Post&) -> Completion {
        // errno is cleared so a failure that sets no code leaves 0, which finishRemove reports
        // with its own text.
        errno = 0;
        const bool ok = removeLocalVocie(voice);
        const int errorCode = ok ? 0 : errno;
        // Only a removal that worked shrinks the shared source.
        if (ok && source) {
            source->erase(std::remove_if(source->begin(), source->end(),
                                         [&key](const LocalVoice& v) { return hasKey(v, key); }),
                          source->end());
        }
        return [key, ok, errorCode](VoiceSelectorModel& m) { m.finishRemove(key, ok, errorCode); };
    });
}

void VoiceSelectorModel::finishRemove(const VoiceKey& key, bool ok, int errorCode) {
    if (!ok) {
        // With code 0 a general message is shown, otherwise the system text for the code.
        const QString reason = errorCode != 0 ? str2q(std::generic_category().message(errorCode))
                                              : tr("The voice could not be deleted.");
        qCInfo(lcModels) << "removing" << key.first.c_str() << key.second << "failed:" << reason;
        showError(reason.toHtmlEscaped());
        return;
    }
    // Found afresh, since a reload meanwhile may already have dropped the row.
    const int row = localRow(key);
    if (row < 0) {
        return;
    }
    localVoiceList_.erase(localVoiceList_.begin() + row);
    // The set is copied, changed and handed whole to setInstalled.
    std::set<VoiceKey> keys = installedKeys_;
    keys.erase(key);
    setInstalled(std::move(keys));
    localVoicesModel_->updateRemove(row, 1);
    // The rows below moved up: their idx changed.
    localVoicesModel_->update(row, static_cast<int>(localVoiceList_.size()) - row);
}
