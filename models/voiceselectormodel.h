#pragma once
// The model behind the voices page and the voice selector dialog: installed speakers, the online
// catalogue by language with a name search, samples, installation with progress and removal.
// Slow work runs on the model's own worker thread; results come back as posted completions that
// change properties and rows on the GUI thread only.

#include "audio/audioplayer.h"
#include "common/threadutil.h"
#include "voices/localvoices.h"
#include "voices/servervoices.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

class MyItemModel;
class TTSTaskMgr;

class VoiceSelectorModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isLoadingServerLangs READ isLoadingServerLangs WRITE setIsLoadingServerLangs NOTIFY
                   isLoadingServerLangsChanged)
    Q_PROPERTY(QString loadServerLangsError READ loadServerLangsError WRITE setLoadServerLangsError NOTIFY
                   loadServerLangsErrorChanged)
    Q_PROPERTY(bool isLoadingServerVoices READ isLoadingServerVoices WRITE setIsLoadingServerVoices NOTIFY
                   isLoadingServerVoicesChanged)
    Q_PROPERTY(bool isInstallingVoice READ isInstallingVoice WRITE setIsInstallingVoice NOTIFY
                   isInstallingVoiceChanged)
    Q_PROPERTY(QString voiceInstallProgress READ voiceInstallProgress WRITE setVoiceInstallProgress NOTIFY
                   voiceInstallProgressChanged)
    Q_PROPERTY(QString loadServerVoicesError READ loadServerVoicesError WRITE setLoadServerVoicesError NOTIFY
                   loadServerVoicesErrorChanged)
    Q_PROPERTY(bool isLoadingLocalVoices READ isLoadingLocalVoices WRITE setIsLoadingLocalVoices NOTIFY
                   isLoadingLocalVoicesChanged)
    Q_PROPERTY(QString loadLocalVoicesError READ loadLocalVoicesError WRITE setLoadLocalVoicesError NOTIFY
                   loadLocalVoicesErrorChanged)
    Q_PROPERTY(bool isClosing READ isClosing WRITE setIsClosing NOTIFY isClosingChanged)
    Q_PROPERTY(QString curLang READ curLang WRITE setCurLang NOTIFY curLangChanged)
    Q_PROPERTY(
        QString curLangDisplay READ curLangDisplay WRITE setCurLangDisplay NOTIFY curLangDisplayChanged)
    Q_PROPERTY(Sort sortBy READ sortBy WRITE setSortBy NOTIFY sortByChanged)
    // The order each list is really in: sortBy is shared by both lists and follows the last load or sort.
    Q_PROPERTY(Sort serverSortBy READ serverSortBy NOTIFY serverSortByChanged)
    Q_PROPERTY(Sort localSortBy READ localSortBy NOTIFY localSortByChanged)
    // The speaker whose sample is playing; "" and -1 when none.
    Q_PROPERTY(QString playingSampleUid READ playingSampleUid NOTIFY playingSampleChanged)
    Q_PROPERTY(int playingSampleSpk READ playingSampleSpk NOTIFY playingSampleChanged)
    // Says that the catalogue lists come from the saved copy of the collection's index, and why; "" when
    // they are fresh (or come from a catalogue server).
    Q_PROPERTY(QString catalogNotice READ catalogNotice NOTIFY catalogNoticeChanged)
    // Whether any speaker of the catalogue list, or of the installed list, has a known gender: the
    // screens hide the Gender column otherwise.
    Q_PROPERTY(bool serverHasGenders READ serverHasGenders NOTIFY serverHasGendersChanged)
    Q_PROPERTY(bool localHasGenders READ localHasGenders NOTIFY localHasGendersChanged)
    // A sample or the user's own text is being spoken on this computer.
    Q_PROPERTY(bool isMakingSpeech READ isMakingSpeech NOTIFY isMakingSpeechChanged)

public:
    enum Sort {
        IdAsc = 1,
        IdDesc = 2,
        NameAsc = 3,
        NameDesc = 4,
        SexAsc = 5,
        SexDesc = 6,
        QualityAsc = 7,
        QualityDesc = 8,
        LangAsc = 9,
        LangDesc = 10
    };
    Q_ENUM(Sort)

    explicit VoiceSelectorModel(QObject* parent = nullptr);
    ~VoiceSelectorModel() override;

    bool isLoadingServerLangs() const { return isLoadingServerLangs_; }
    QString loadServerLangsError() const { return loadServerLangsError_; }
    bool isLoadingServerVoices() const { return isLoadingServerVoices_; }
    bool isInstallingVoice() const { return isInstallingVoice_; }
    QString voiceInstallProgress() const { return voiceInstallProgress_; }
    QString loadServerVoicesError() const { return loadServerVoicesError_; }
    bool isLoadingLocalVoices() const { return isLoadingLocalVoices_; }
    QString loadLocalVoicesError() const { return loadLocalVoicesError_; }
    bool isClosing() const { return isClosing_; }
    QString curLang() const { return curLang_; }
    QString curLangDisplay() const { return curLangDisplay_; }
    Sort sortBy() const { return sortBy_; }
    Sort serverSortBy() const { return serverSortBy_; }
    Sort localSortBy() const { return localSortBy_; }
    QString playingSampleUid() const { return playingUid_; }
    int playingSampleSpk() const { return playingSpk_; }
    QString catalogNotice() const { return catalogNotice_; }
    bool serverHasGenders() const { return serverHasGenders_; }
    bool localHasGenders() const { return localHasGenders_; }
    bool isMakingSpeech() const { return isMakingSpeech_; }

    void setIsLoadingServerLangs(bool value);
    void setLoadServerLangsError(const QString& value);
    void setIsLoadingServerVoices(bool value);
    void setIsInstallingVoice(bool value);
    void setVoiceInstallProgress(const QString& value);
    void setLoadServerVoicesError(const QString& value);
    void setIsLoadingLocalVoices(bool value);
    void setLoadLocalVoicesError(const QString& value);
    void setIsClosing(bool value);
    void setCurLang(const QString& value);
    void setCurLangDisplay(const QString& value);
    void setSortBy(Sort value);

    Q_INVOKABLE MyItemModel* serverLangModel() const { return serverLangModel_; }
    Q_INVOKABLE MyItemModel* serverVoicesModel() const { return serverVoicesModel_; }
    Q_INVOKABLE MyItemModel* localVoicesModel() const { return localVoicesModel_; }
    // espeak-ng's own voices, one per language (builtinvoices.h), with the roles of the installed list.
    Q_INVOKABLE MyItemModel* builtinVoicesModel() const { return builtinVoicesModel_; }
    Q_INVOKABLE void loadBuiltinVoices();
    // Keeps the built-in voices whose language matches keyword; empty shows them all.
    Q_INVOKABLE void filterBuiltinVoices(const QString& keyword);
    // Speaks text with an installed or built-in voice on this computer and plays it.
    Q_INVOKABLE void speakText(const QString& uid, int spk, const QString& text);
    Q_INVOKABLE void loadServerLangs();
    Q_INVOKABLE void reloadServerVoices();
    Q_INVOKABLE void loadLocalVoices();
    Q_INVOKABLE void playSample(const QString& uid, int spk);
    Q_INVOKABLE void installVoice(const ServerVoice& voice);
    Q_INVOKABLE void searchServerVoice(const QString& keyword);
    Q_INVOKABLE void resortServerVoices(Sort order);
    Q_INVOKABLE void resortLocalVoices(Sort order);
    // Cancels network work, stops the sample and emits toClose once the worker has stopped. A second
    // call while closing only waits for the first.
    Q_INVOKABLE void close();
    // How a voice is named in fields and dialogs: name, the speaker of a multi-speaker model, the
    // language with its region and the quality, e.g. "libritts (p3922) · English (United States) · high
    // quality".
    Q_INVOKABLE QString voiceDisplay(const LocalVoice& voice) const;
    // What keeps the voice from speaking its language well here (Chinese with espeak-ng before 1.52);
    // "" when nothing does.
    Q_INVOKABLE QString voiceNotice(const LocalVoice& voice) const;
    // The row of a voice in the installed list (or, with builtin, in the built-in list as filtered);
    // -1 when it is not there. The lists put the keyboard on the voice in use.
    Q_INVOKABLE int rowOfVoice(const LocalVoice& voice, bool builtin) const;
    // "low quality", "medium quality" or "high quality" for the catalogue's scale.
    Q_INVOKABLE QString qualityText(int quality) const;
    // Asks first, naming the projects that speak with the voice (read on the worker); the answer
    // removes the speaker that was in row idx when asked, wherever it is now.
    Q_INVOKABLE void removeVoice(int idx);
    // Adds a voice the user has as files: its X.onnx, and X.onnx.json unless it lies beside the model.
    // Success reloads the installed list and emits voiceFilesAdded; a failure shows an error box.
    Q_INVOKABLE void addVoiceFiles(const QList<QUrl>& files);
    // Fetches the collection's index again, then the languages and the current language's speakers.
    Q_INVOKABLE void refreshCatalog();
    // Stops the running installations; what was downloaded stays, and Install continues from there.
    Q_INVOKABLE void cancelInstall();
    // The program that runs conversion workers for speech made here; empty: this program itself.
    void setWorkerProgram(const QString& program) { workerProgram_ = program; }

signals:
    void toClose();
    void voiceInstalled(const LocalVoice& voice);
    void localVoicesLoaded(int count);
    void curLangChanged();
    void curLangDisplayChanged();
    void isLoadingServerLangsChanged();
    void isLoadingServerVoicesChanged();
    void isClosingChanged();
    void loadServerLangsErrorChanged();
    void loadServerVoicesErrorChanged();
    void voiceInstallProgressChanged();
    void isInstallingVoiceChanged();
    void sortByChanged();
    void isLoadingLocalVoicesChanged();
    void loadLocalVoicesErrorChanged();
    void serverSortByChanged();
    void localSortByChanged();
    void playingSampleChanged();
    void catalogNoticeChanged();
    void serverHasGendersChanged();
    void localHasGendersChanged();
    void voiceFilesAdded(const QString& uid);
    // An installation stopped by cancelInstall; voice is its display name.
    void installCancelled(const QString& voice);
    void isMakingSpeechChanged();

private:
    // What a worker task hands back: run on the GUI thread unless a close ended in between.
    using Completion = std::function<void(VoiceSelectorModel&)>;
    using Post = std::function<void(Completion)>;
    using Task = std::function<Completion(const Post& post)>;
    using Canceler = std::shared_ptr<ServerCanceler>;
    using VoiceKey = std::pair<std::string, int>; // (uid, spk)
    enum Busy { LangsBusy, ServerVoicesBusy, InstallBusy, LocalVoicesBusy, SpeechBusy, BusyKinds };

    // Tasks get copies of what they read and never capture the model; only their completion sees it.
    void queue(Task task);
    void changeBusy(Busy kind, int delta);
    void showError(const QString& message);
    // "Network connection error!", a line break and the transfer's own text, escaped.
    static QString networkErrorText(const std::string& err);
    Canceler takeCanceler(const QString& key);
    void releaseCanceler(const QString& key, const Canceler& token);
    void finishClose();
    void setServerSortBy(Sort value);
    void setLocalSortBy(Sort value);
    void setServerHasGenders(bool value);
    void setLocalHasGenders(bool value);
    void showCatalogStatus(const VoiceIndexStatus& status);
    // The collection index's status after a fetch; a catalogue server has no saved copy to speak of.
    static VoiceIndexStatus catalogStatus();

    // Catalogue (voiceselectormodel_catalog.cpp).
    void finishServerLangs(const Canceler& token, bool ok, std::vector<ServerVoiceLang> langs,
                           const std::string& err, const VoiceIndexStatus& status);
    void finishServerVoices(const Canceler& token, uint64_t listGen, uint64_t viewGen, bool ok,
                            std::vector<ServerVoice> all, std::vector<ServerVoice> view,
                            const std::string& err, const VoiceIndexStatus& status);
    void finishRefreshCatalog(const Canceler& token, bool ok, const VoiceIndexStatus& status);
    void queueServerView(const QString& keyword, Sort order, bool isSort);
    void finishServerView(uint64_t viewGen, Sort order, bool isSort, std::vector<ServerVoice> view);

    // Samples and installation (voiceselectormodel_network.cpp).
    void cancelSampleDownloadsExcept(const QString& key);
    // retryKey: when not empty, a sample that cannot be decoded is deleted and fetched again once.
    void startSample(const QString& path, const QString& uid, int spk, uint64_t gen,
                     const QString& retryKey = QString());
    void fetchSample(const QString& uid, int spk, uint64_t gen, bool refetch);
    // Why a sample could not be fetched, in plain words, naming the voice.
    QString sampleErrorText(const QString& uid, int spk, const std::string& err) const;
    void finishSampleDownload(const QString& key, const Canceler& token, uint64_t gen, const QString& uid,
                              int spk, bool refetch, const std::string& path, const std::string& err);
    void showInstallProgress(uint64_t gen, int percent, const std::string& text);
    void finishInstall(const QString& key, const Canceler& token, const ServerVoice& voice, bool ok,
                       bool found, const LocalVoice& installed, const std::string& err);
    // The failure of an installation in plain words: what happened to which voice and what to do.
    QString installErrorText(const ServerVoice& voice, const std::string& err) const;
    // The installed speakers changed: the catalogue rows' marks follow.
    void setInstalled(std::set<VoiceKey> installed);

    // Installed voices (voiceselectormodel_local.cpp).
    int localRow(const VoiceKey& key) const;
    void finishLocalView(uint64_t listGen, uint64_t viewGen, Sort order, bool isLoad,
                         std::vector<LocalVoice> view);
    void askToRemove(const VoiceKey& key, const QString& shown, const QStringList& projects);
    void removeConfirmed(const VoiceKey& key);
    void finishRemove(const VoiceKey& key, bool ok, int errorCode);

    // Built-in voices and speech made here (voiceselectormodel_speech.cpp).
    // The installed or built-in voice (uid, spk) as the lists know it; false when neither has it.
    bool knownVoice(const QString& uid, int spk, LocalVoice& voice) const;
    // Speaks text with voice into path through a conversion worker, then plays it as the latest sample.
    void speakInto(const LocalVoice& voice, const QString& text, const QString& path, uint64_t gen);
    // A sample made here, for a voice the catalogue has no sample of (or cannot be reached for).
    void playLocalSample(const LocalVoice& voice, uint64_t gen);
    void showBuiltinVoices();

    // Voices from files (voiceselectormodel_files.cpp).
    void finishAddVoiceFiles(bool ok, const std::string& uid, const std::string& err);

    // Row values of the three lists (voiceselectormodel_roles.cpp).
    void setUpListModels();

    MyItemModel* serverLangModel_ = nullptr;
    MyItemModel* serverVoicesModel_ = nullptr;
    MyItemModel* localVoicesModel_ = nullptr;
    MyItemModel* builtinVoicesModel_ = nullptr;
    AudioPlayer player_;
    QueueThread worker_;
    PostToThreadHandler postHandler_;

    bool isLoadingServerLangs_ = false;
    QString loadServerLangsError_;
    bool isLoadingServerVoices_ = false;
    QString loadServerVoicesError_;
    bool isInstallingVoice_ = false;
    QString voiceInstallProgress_;
    bool isLoadingLocalVoices_ = false;
    QString loadLocalVoicesError_;
    bool isClosing_ = false;
    QString curLang_;
    QString curLangDisplay_;
    Sort sortBy_ = IdAsc;
    Sort serverSortBy_ = IdAsc;
    Sort localSortBy_ = IdAsc;
    QString playingUid_;
    int playingSpk_ = -1;
    QString catalogNotice_;
    bool serverHasGenders_ = false;
    bool localHasGenders_ = false;
    bool isMakingSpeech_ = false;
    std::vector<LocalVoice> builtinAll_;
    std::vector<LocalVoice> builtinShown_;
    QString builtinKeyword_;
    bool builtinPending_ = false;
    std::unique_ptr<TTSTaskMgr> speech_; // made on first use
    QString workerProgram_;

    std::vector<ServerVoiceLang> serverLangs_;
    std::vector<ServerVoice> allServerVoices_;
    std::vector<ServerVoice> shownServerVoices_;
    std::vector<LocalVoice> localVoiceList_;
    std::map<QString, Canceler> cancelers_;
    // Installed speakers and models, for the catalogue's marks (from the last listing and since).
    std::set<VoiceKey> installedKeys_;
    std::set<std::string> installedUids_;
    std::set<QString> cancelledInstalls_; // keys cancelled by the user, not by a close

    // Filled by the fetch or listing task, then read or edited only by later tasks on the worker:
    // a search, sort or removal queued before the result arrives still works on the right list.
    std::shared_ptr<std::vector<ServerVoice>> serverSource_;
    std::shared_ptr<std::vector<LocalVoice>> localSource_;
    QString keyword_; // the catalogue filter last asked for, lower case and trimmed

    // Generations: a completion of an older one only gives back its busy count.
    int busy_[BusyKinds] = {};
    uint64_t epoch_ = 0; // advanced by every finished close
    uint64_t serverListGen_ = 0;
    uint64_t serverViewGen_ = 0;
    uint64_t localListGen_ = 0;
    uint64_t localViewGen_ = 0;
    uint64_t sampleGen_ = 0;
    uint64_t playingGen_ = 0;
    uint64_t installGen_ = 0;
    bool langsPending_ = false;
    bool serverFetchPending_ = false;
};
