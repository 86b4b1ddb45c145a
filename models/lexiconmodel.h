#pragma once
// The model of the lexicon dialog: the user's own entries and, when it is opened from the editor, the
// project's (through its ProjectModel, which marks what a change makes stale). Search, add, edit,
// delete, listen in a voice, the phonemes espeak-ng gives a spelling, import and export as TSV. File,
// database and phoneme work runs off the GUI thread; results come back posted.

#include "audio/audioplayer.h"
#include "common/threadutil.h"
#include "models/lexiconstate.h"
#include "voices/localvoices.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantList>

#include <memory>
#include <vector>

class ProjectModel;
class TTSTaskMgr;

class LexiconModel : public QObject {
    Q_OBJECT
    // The editor's model, or null: then only the user's lexicon is shown.
    Q_PROPERTY(QObject* project READ project WRITE setProject NOTIFY projectChanged)
    // Entries matching the search: maps of key, word, replacement, wholeWord, matchCase, lang, user,
    // phonemes (the replacement is phonemes) and segs (segments it changes; -1 without a project).
    Q_PROPERTY(QVariantList entries READ entries NOTIFY entriesChanged)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
    // Installed voices for Listen and Show phonemes: maps of name and lang.
    Q_PROPERTY(QVariantList voices READ voices NOTIFY voicesChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    // What the last action did or why it failed; empty when there is nothing to say.
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)

public:
    explicit LexiconModel(QObject* parent = nullptr);
    ~LexiconModel() override;

    QObject* project() const;
    void setProject(QObject* project);
    QVariantList entries() const { return shown_; }
    QString search() const { return search_; }
    void setSearch(const QString& search);
    QVariantList voices() const { return voiceList_; }
    bool isLoading() const { return busy_ > 0; }
    QString status() const { return status_; }

    // Reads both lexicons and the installed voices.
    Q_INVOKABLE void load();
    // key -1 adds. fields: word, replacement, wholeWord, matchCase, lang, user.
    Q_INVOKABLE void saveEntry(int key, const QVariantMap& fields);
    Q_INVOKABLE void removeEntry(int key);
    // Speaks the word as the entry says, with voice `voiceIndex` of voices.
    Q_INVOKABLE void listen(const QVariantMap& fields, int voiceIndex);
    // espeak-ng's phonemes for the spelling in that voice's language; answered by phonemesShown.
    Q_INVOKABLE void showPhonemes(const QString& word, int voiceIndex);
    // TSV files; imported entries replace those of the same word and language in the chosen lexicon.
    Q_INVOKABLE void importFile(const QUrl& file, bool user);
    Q_INVOKABLE void exportFile(const QUrl& file, bool user);

signals:
    void projectChanged();
    void entriesChanged();
    void searchChanged();
    void voicesChanged();
    void isLoadingChanged();
    void statusChanged();
    void phonemesShown(const QString& phonemes);

private:
    void apply(const LexiconState& state);
    void applyEdit(const LexiconEdit& edit, const QString& done);
    void refilter();
    void setStatus(const QString& status);
    void beginBusy();
    void endBusy();
    const LocalVoice* voiceAt(int index) const;
    // Runs work on the model's thread and then apply on the GUI thread, unless the model is gone.
    template <typename Work, typename Apply> void job(Work work, Apply apply);

    QPointer<ProjectModel> project_;
    LexiconState state_;
    QVariantList shown_;
    QString search_;
    std::vector<LocalVoice> voiceRecords_;
    QVariantList voiceList_;
    QString status_;
    int busy_ = 0;
    PostToThreadHandler post_;
    QueueThread thread_; // ends before post_ goes: its last item may still post
    std::unique_ptr<TTSTaskMgr> listenWorkers_;
    AudioPlayer player_;
    QString listenWav_;
};
