// The catalogue side of the model: languages, the speakers of one language, search and sort.

#include "models/voiceselectormodel.h"
#include "models/voiceselectormodel_sort.h"

#include "common/logging.h"
#include "common/myitemmodel.h"
#include "common/q2str.h"
#include "voices/serverurls.h"
#include "voices/voicelabels.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>

namespace {

// Keys of the list fetches in the cancelers: a close cancels them with the rest.
const QString kLangsKey = QStringLiteral("loadServerLangs");
// Only one speakers fetch is kept under this key: reloadServerVoices cancels and erases any
// earlier entry before it takes a new one.
const QString kVoicesKey = QStringLiteral("reloadServerVoices");
// While an entry exists under this key a refresh is running, and refreshCatalog refuses another
// until finishRefreshCatalog releases it.
const QString kRefreshKey = QStringLiteral("refreshCatalog");

// Languages as shown, with their region, in the order of the shown names.
void nameAndSortLanguages(std::vector<ServerVoiceLang>& langs) {
    // Each language is paired with its shown name, so the name is converted once rather than in
    // every comparison.
    std::vector<std::pair<QString, ServerVoiceLang>> named;
    for (ServerVoiceLang& lang : langs) {
        lang.name = languageDisplayName(lang.lang, lang.name);
        named.emplace_back(str2q(lang.name), std::move(lang));
    }
    // localeAwareCompare orders by the user's locale; stable_sort keeps two languages with the
    // same shown name in their fetched order.
    std::stable_sort(named.begin(), named.end(), [](const auto& a, const auto& b) {
        return QString::localeAwareCompare(a.first, b.first) < 0;
    });
    // The entries were moved out above, so the vector is emptied before it is refilled in sorted
    // order.
    langs.clear();
    for (auto& entry : named) {
        langs.push_back(std::move(entry.second));
    }
}

} // namespace

VoiceIndexStatus VoiceSelectorModel::catalogStatus() {
    // Called inside the fetch tasks after the fetch, so the status describes the index that fetch
    // used; when catalogServerChosen() is true a default-constructed status is passed on instead.
    return catalogServerChosen() ? VoiceIndexStatus() : voiceIndexStatus();
}

void VoiceSelectorModel::showCatalogStatus(const VoiceIndexStatus& status) {
    // The notice stays empty unless the list came from the cache, so a later fresh fetch clears an
    // earlier cache notice.
    QString notice;
    if (status.fromCache) {
        const QString saved =
            QLocale().toString(QDateTime::fromSecsSinceEpoch(status.fetchedAt), QLocale::ShortFormat);
        notice = tr("The voice list could not be refreshed (%1). Showing the copy saved on %2.")
                     .arg(str2q(status.refreshError), saved);
    }
    // The signal fires only on a real change, so the same status shown twice emits nothing.
    if (notice != catalogNotice_) {
        catalogNotice_ = notice;
        emit catalogNoticeChanged();
    }
}

void VoiceSelectorModel::loadServerLangs() {
    // Fetched once per model, and never twice at a time.
    if (isClosing_ || !serverLangs_.empty() || langsPending_) {
        // After a failed fetch finishServerLangs empties serverLangs_, so a later call passes this
        // guard and tries again.
        return;
    }
    // Set here and cleared only in finishServerLangs, which also undoes the busy count taken next.
    langsPending_ = true;
    changeBusy(LangsBusy, +1);
    setLoadServerLangsError(QString());
    setSortBy(IdAsc);
    // The token stays under kLangsKey until finishServerLangs releases it, and its pointer goes to
    // the fetch so a cancel can reach it.
    const Canceler token = takeCanceler(kLangsKey);
    // The task captures no model members: all it makes travels by value into the Completion, which
    // receives the model and applies it.
    queue([token](const Post&) -> Completion {
        std::vector<ServerVoiceLang> langs;
        std::string err;
        const bool ok = serverVoiceLangs(langs, err, token.get());
        nameAndSortLanguages(langs);
        const VoiceIndexStatus status = catalogStatus();
        return [token, ok, langs = std::move(langs), err, status](VoiceSelectorModel& m) mutable {
            m.finishServerLangs(token, ok, std::move(langs), err, status);
        };
    });
}

void VoiceSelectorModel::finishServerLangs(const Canceler& token, bool ok, std::vector<ServerVoiceLang> langs,
                                           const std::string& err, const VoiceIndexStatus& status) {
    releaseCanceler(kLangsKey, token);
    langsPending_ = false;
    showCatalogStatus(status);
    if (ok) {
        serverLangs_ = std::move(langs);
    } else {
        qCInfo(lcModels) << "catalogue languages failed:" << err.c_str();
        // An empty list on failure is what lets loadServerLangs try again.
        serverLangs_.clear();
        setLoadServerLangsError(networkErrorText(err));
    }
    // The model is reset on success and failure alike, so the view shows either the new list or
    // none.
    serverLangModel_->updateReset();
    changeBusy(LangsBusy, -1);
}

void VoiceSelectorModel::reloadServerVoices() {
    if (isClosing_) {
        return;
    }
    // Both generations move on, so a finishServerVoices or finishServerView still coming from the
    // earlier language finds its numbers stale and only releases its busy count.
    ++serverListGen_;
    ++serverViewGen_;
    allServerVoices_.clear();
    shownServerVoices_.clear();
    keyword_.clear();
    // With no source, a search or sort queued before the new fetch builds an empty view.
    serverSource_.reset();
    serverFetchPending_ = false;
    // The speakers of the language chosen before are not wanted any more.
    const auto earlier = cancelers_.find(kVoicesKey);
    if (earlier != cancelers_.end()) {
        earlier->second->cancel();
        cancelers_.erase(earlier);
    }
    // The reset comes before the empty-language return, so choosing no language still clears the
    // list.
    serverVoicesModel_->updateReset();
    if (curLang_.isEmpty()) {
        return;
    }
    changeBusy(ServerVoicesBusy, +1);
    setLoadServerVoicesError(QString());
    setSortBy(IdAsc);
    setServerSortBy(IdAsc);
    // The task fills this vector and serverSource_ keeps it, so later searches and sorts in
    // queueServerView read the same speakers.
    auto source = std::make_shared<std::vector<ServerVoice>>();
    serverSource_ = source;
    serverFetchPending_ = true;
    const uint64_t listGen = serverListGen_;
    const uint64_t viewGen = serverViewGen_;
    const Canceler token = takeCanceler(kVoicesKey);
    queue([source, lang = q2str(curLang_), listGen, viewGen, token](const Post&) -> Completion {
        std::string err;
        const bool ok = !token->isCanceled() && serverVoices(lang, *source, err, token.get());
        for (ServerVoice& voice : *source) {
            nameVoiceLanguage(voice);
        }
        const VoiceIndexStatus status = catalogStatus();
        // Two copies: all becomes the full list used for an empty search, view the rows shown; the
        // shared source stays for catalogueView.
        std::vector<ServerVoice> all = *source;
        std::vector<ServerVoice> view = *source;
        return [=, all = std::move(all), view = std::move(view)](VoiceSelectorModel& m) mutable {
            m.finishServerVoices(token, listGen, viewGen, ok, std::move(all), std::move(view), err, status);
        };
    });
}

void VoiceSelectorModel::finishServerVoices(const Canceler& token, uint64_t listGen, uint64_t viewGen,
                                            bool ok, std::vector<ServerVoice> all,
                                            std::vector<ServerVoice> view, const std::string& err,
                                            const VoiceIndexStatus& status) {
    releaseCanceler(kVoicesKey, token);
    // Only the newest fetch sets list, gender flag, notice and error. Example: a reload at listGen
    // 4 and viewGen 4, then a search raising viewGen to 5; the finish stores the list since 4
    // equals 4, but drops its rows since 4 differs from 5.
    if (listGen == serverListGen_) {
        serverFetchPending_ = false;
        allServerVoices_ = std::move(all);
        // Any speaker with sex 1 or 2 sets the flag; an empty list clears it.
        setServerHasGenders(std::any_of(allServerVoices_.begin(), allServerVoices_.end(),
                                        [](const ServerVoice& v) { return v.sex == 1 || v.sex == 2; }));
        showCatalogStatus(status);
        if (!ok) {
            qCInfo(lcModels) << "catalogue voices failed:" << err.c_str();
            setLoadServerVoicesError(networkErrorText(err));
        }
    }
    // A search or sort asked for meanwhile brings its own rows.
    if (viewGen == serverViewGen_) {
        shownServerVoices_ = std::move(view);
        serverVoicesModel_->updateReset();
    }
    changeBusy(ServerVoicesBusy, -1);
}

void VoiceSelectorModel::searchServerVoice(const QString& keyword) {
    if (isClosing_) {
        return;
    }
    // "  Amy " becomes "amy" before it is stored and matched.
    keyword_ = keyword.toLower().trimmed();
    // Results come in server order.
    setServerSortBy(IdAsc);
    // With an empty keyword and the list in hand the full list is shown at once, and the
    // generation moves on so a queued view is dropped; while the fetch is pending allServerVoices_
    // is not filled yet, so a view over the source is queued instead.
    if (keyword_.isEmpty() && !serverFetchPending_) {
        ++serverViewGen_;
        shownServerVoices_ = allServerVoices_;
        serverVoicesModel_->updateReset();
        return;
    }
    shownServerVoices_.clear();
    serverVoicesModel_->updateReset();
    // isSort false makes finishServerView reset the list and leave the sort settings alone.
    queueServerView(keyword_, IdAsc, false);
}

void VoiceSelectorModel::resortServerVoices(Sort order) {
    if (isClosing_) {
        return;
    }
    queueServerView(keyword_, order, true);
}

void VoiceSelectorModel::queueServerView(const QString& keyword, Sort order, bool isSort) {
    // Counted under LangsBusy and released in finishServerView whether its rows are kept or not.
    changeBusy(LangsBusy, +1);
    // Each request takes a new number and only the latest is applied: a sort at 7 followed by a
    // search at 8 discards the sort's rows.
    const uint64_t viewGen = ++serverViewGen_;
    // The source pointer is captured now: if a reload replaces serverSource_ later, this task
    // still reads the old vector and the generation check drops its rows.
    queue([source = serverSource_, keyword, order, isSort, viewGen](const Post&) -> Completion {
        std::vector<ServerVoice> view =
            source ? catalogueView(*source, keyword, order) : std::vector<ServerVoice>();
        return [=, view = std::move(view)](VoiceSelectorModel& m) mutable {
            m.finishServerView(viewGen, order, isSort, std::move(view));
        };
    });
}

void VoiceSelectorModel::finishServerView(uint64_t viewGen, Sort order, bool isSort,
                                          std::vector<ServerVoice> view) {
    if (viewGen == serverViewGen_) {
        // Checked before the move. A sort turning 12 rows into 12 updates them in place with
        // update(0, 12); a search or a changed count resets the model.
        const bool sameRows = isSort && view.size() == shownServerVoices_.size();
        shownServerVoices_ = std::move(view);
        if (isSort) {
            // Only sorts change the settings; searchServerVoice already set IdAsc.
            setSortBy(order);
            setServerSortBy(order);
        }
        // A sort of the rows on screen keeps the view's place; anything else is a new list.
        if (sameRows) {
            serverVoicesModel_->update(0, static_cast<int>(shownServerVoices_.size()));
        } else {
            serverVoicesModel_->updateReset();
        }
    }
    changeBusy(LangsBusy, -1);
}

void VoiceSelectorModel::refreshCatalog() {
    if (isClosing_ || cancelers_.count(kRefreshKey) > 0) {
        return;
    }
    changeBusy(ServerVoicesBusy, +1);
    const Canceler token = takeCanceler(kRefreshKey);
    queue([token](const Post&) -> Completion {
        std::string err;
        const bool ok = !token->isCanceled() && refreshVoiceIndex(err, token.get());
        const VoiceIndexStatus status = catalogStatus();
        return [token, ok, status](VoiceSelectorModel& m) { m.finishRefreshCatalog(token, ok, status); };
    });
}

void VoiceSelectorModel::finishRefreshCatalog(const Canceler& token, bool ok,
                                              const VoiceIndexStatus& status) {
    releaseCanceler(kRefreshKey, token);
    changeBusy(ServerVoicesBusy, -1);
    showCatalogStatus(status);
    // A failed refresh keeps the lists as they are; the notice above is still updated.
    if (!ok || isClosing_) {
        return;
    }
    // The lists are read again from the fresh index.
    if (!langsPending_) {
        // Emptying the list lets loadServerLangs pass its guard; a languages fetch already pending
        // is left to finish instead.
        serverLangs_.clear();
        serverLangModel_->updateReset();
        loadServerLangs();
    }
    // Speakers are fetched again only when a language is chosen, and reloadServerVoices also drops
    // any search.
    if (!curLang_.isEmpty()) {
        reloadServerVoices();
    }
}
