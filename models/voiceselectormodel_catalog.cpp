// The catalogue side of the model: languages, the speakers of one language, search and sort.

#include "models/voiceselectormodel.h"
#include "models/voiceselectormodel_sort.h"

#include "common/logging.h"
#include "common/myitemmodel.h"
#include "common/q2str.h"

void VoiceSelectorModel::loadServerLangs() {
    // Fetched once per model, and never twice at a time.
    if (isClosing_ || !serverLangs_.empty() || langsPending_) {
        return;
    }
    langsPending_ = true;
    changeBusy(LangsBusy, +1);
    setLoadServerLangsError(QString());
    setSortBy(IdAsc);
    queue([](const Post&) -> Completion {
        std::vector<ServerVoiceLang> langs;
        std::string err;
        const bool ok = serverVoiceLangs(langs, err);
        return [ok, langs = std::move(langs), err](VoiceSelectorModel& m) mutable {
            m.finishServerLangs(ok, std::move(langs), err);
        };
    });
}

void VoiceSelectorModel::finishServerLangs(bool ok, std::vector<ServerVoiceLang> langs,
                                           const std::string& err) {
    langsPending_ = false;
    if (ok) {
        serverLangs_ = std::move(langs);
    } else {
        qCInfo(lcModels) << "catalogue languages failed:" << err.c_str();
        serverLangs_.clear();
        setLoadServerLangsError(networkErrorText(err));
    }
    serverLangModel_->updateReset();
    changeBusy(LangsBusy, -1);
}

void VoiceSelectorModel::reloadServerVoices() {
    if (isClosing_) {
        return;
    }
    ++serverListGen_;
    ++serverViewGen_;
    allServerVoices_.clear();
    shownServerVoices_.clear();
    keyword_.clear();
    serverSource_.reset();
    serverFetchPending_ = false;
    serverVoicesModel_->updateReset();
    if (curLang_.isEmpty()) {
        return;
    }
    changeBusy(ServerVoicesBusy, +1);
    setLoadServerVoicesError(QString());
    setSortBy(IdAsc);
    setServerSortBy(IdAsc);
    auto source = std::make_shared<std::vector<ServerVoice>>();
    serverSource_ = source;
    serverFetchPending_ = true;
    const uint64_t listGen = serverListGen_;
    const uint64_t viewGen = serverViewGen_;
    queue([source, lang = q2str(curLang_), listGen, viewGen](const Post&) -> Completion {
        std::string err;
        const bool ok = serverVoices(lang, *source, err);
        std::vector<ServerVoice> all = *source;
        std::vector<ServerVoice> view = *source;
        return [=, all = std::move(all), view = std::move(view)](VoiceSelectorModel& m) mutable {
            m.finishServerVoices(listGen, viewGen, ok, std::move(all), std::move(view), err);
        };
    });
}

void VoiceSelectorModel::finishServerVoices(uint64_t listGen, uint64_t viewGen, bool ok,
                                            std::vector<ServerVoice> all, std::vector<ServerVoice> view,
                                            const std::string& err) {
    if (listGen == serverListGen_) {
        serverFetchPending_ = false;
        allServerVoices_ = std::move(all);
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
    keyword_ = keyword.toLower().trimmed();
    // Results come in server order.
    setServerSortBy(IdAsc);
    if (keyword_.isEmpty() && !serverFetchPending_) {
        ++serverViewGen_;
        shownServerVoices_ = allServerVoices_;
        serverVoicesModel_->updateReset();
        return;
    }
    shownServerVoices_.clear();
    serverVoicesModel_->updateReset();
    queueServerView(keyword_, IdAsc, false);
}

void VoiceSelectorModel::resortServerVoices(Sort order) {
    if (isClosing_) {
        return;
    }
    queueServerView(keyword_, order, true);
}

void VoiceSelectorModel::queueServerView(const QString& keyword, Sort order, bool isSort) {
    changeBusy(LangsBusy, +1);
    const uint64_t viewGen = ++serverViewGen_;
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
        const bool sameRows = isSort && view.size() == shownServerVoices_.size();
        shownServerVoices_ = std::move(view);
        if (isSort) {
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
