/*
 * Backs the lexicon dialog: replacement entries from the open project's lexicon and from the
 * user's own lexicon file, with search, edit, import, export, listening and phoneme display.
 * Without a project, file work runs on thread_ through job, whose result is posted back to the
 * model's thread. With a project, reads and edits go to the ProjectModel, which answers with a
 * LexiconState. Every answer passes through apply, which rebuilds shown_, the filtered list whose
 * keys number project entries first and user entries after them. busy_ counts outstanding work on
 * both paths; its changes between zero and one emit isLoadingChanged.
 */
#include "models/lexiconmodel.h"

#include "common/q2str.h"
#include "common/qt_osdirs.h"
#include "common/savefile.h"
#include "models/projectmodel.h"
#include "tts/engine/markup.h"
#include "tts/engine/markupphonemes.h"
#include "tts/engine/phonemizer.h"
#include "tts/engine/voiceconfig.h"
#include "tts/lexicon.h"
#include "tts/lexiconfile.h"
#include "tts/ttsworker.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// Word, replacement and language are trimmed. A missing wholeWord counts as true and a missing
// matchCase as false.
LexiconEntry entryOf(const QVariantMap& fields) {
    LexiconEntry e;
    e.word = q2str(fields.value(QStringLiteral("word")).toString().trimmed());
    e.replacement = q2str(fields.value(QStringLiteral("replacement")).toString().trimmed());
    e.wholeWord = fields.value(QStringLiteral("wholeWord"), true).toBool();
    e.matchCase = fields.value(QStringLiteral("matchCase"), false).toBool();
    e.lang = q2str(fields.value(QStringLiteral("lang")).toString().trimmed());
    return e;
}

// The word compares without case but the language exactly: "Dr" and "dr" in "en" are the same
// entry, while "Dr" in "en" and "Dr" in "de" are not.
bool sameWord(const LexiconEntry& a, const LexiconEntry& b) {
    return QString::fromStdString(a.word).compare(QString::fromStdString(b.word), Qt::CaseInsensitive) == 0 &&
           a.lang == b.lang;
}

// Imported entries replace those of the same word and language, the others are added.
void mergeInto(std::vector<LexiconEntry>& into, const std::vector<LexiconEntry>& imported,
               std::vector<LexiconEntry>* changed) {
    for (const LexiconEntry& e : imported) {
        auto same =
            std::find_if(into.begin(), into.end(), [&](const LexiconEntry& o) { return sameWord(o, e); });
        LexiconEntry stored = e;
        if (same != into.end()) {
            // The replaced entry keeps its id while the imported values take its place.
            stored.id = same->id;
            *same = stored;
        } else {
            // New entries are pushed onto into, so a word repeated in the imported list replaces
            // its own earlier copy.
            into.push_back(stored);
        }
        if (changed) {
            changed->push_back(stored);
        }
    }
}

std::string readWhole(const std::string& path, std::string& error) {
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    if (!in) {
        // The message is the system's text for errno followed by the path in parentheses.
        error = std::string(std::strerror(errno)) + "(" + path + ")";
        return {};
    }
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

} // namespace

LexiconModel::LexiconModel(QObject* parent) : QObject(parent) {}

LexiconModel::~LexiconModel() {
    // post_ is released in the body, so it goes before any member is destroyed.
    post_.reset();
}

template <typename Work, typename Apply> void LexiconModel::job(Work work, Apply apply) {
    beginBusy();
    thread_.run([this, work, apply]() {
        // The result is held in a shared_ptr so the posted closure stays copyable. apply runs on
        // the model's thread, after endBusy.
        auto result = std::make_shared<decltype(work())>(work());
        post_.postToThread(
            [this, apply, result]() {
                endBusy();
                apply(*result);
            },
            thread());
    });
}

QObject* LexiconModel::project() const {
    return project_.data();
}

void LexiconModel::setProject(QObject* project) {
    ProjectModel* model = qobject_cast<ProjectModel*>(project);
    // An object that is not a ProjectModel casts to null, which clears the project. The lexicon is
    // not reread here.
    if (model == project_) {
        return;
    }
    project_ = model;
    emit projectChanged();
}

void LexiconModel::setSearch(const QString& search) {
    if (search == search_) {
        return;
    }
    search_ = search;
    emit searchChanged();
    refilter();
}

void LexiconModel::setStatus(const QString& status) {
    if (status != status_) {
        status_ = status;
        emit statusChanged();
    }
}

void LexiconModel::beginBusy() {
    // Signals only on the steps from 0 to 1 and from 1 to 0: two overlapping jobs emit once at the
    // start of the first and once at the end of the second.
    if (busy_++ == 0) {
        emit isLoadingChanged();
    }
}

void LexiconModel::endBusy() {
    if (--busy_ == 0) {
        emit isLoadingChanged();
    }
}

void LexiconModel::load() {
    // The voice list loads on every call, alongside the lexicon read below, so busy_ may reach 2.
    job(
        []() {
            std::vector<LocalVoice> voices;
            localVoices(voices);
            return voices;
        },
        [this](const std::vector<LocalVoice>& voices) {
            voiceRecords_ = voices;
            voiceList_.clear();
            for (const LocalVoice& v : voices) {
                QVariantMap map;
                map.insert(QStringLiteral("name"), str2q(v.user_name.empty() ? v.name : v.user_name));
                map.insert(QStringLiteral("lang"), str2q(v.lang));
                voiceList_.append(map);
            }
            emit voicesChanged();
        });
    if (project_) {
        beginBusy();
        // The dialog may close before the project thread answers.
        project_->readLexicon([self = QPointer<LexiconModel>(this)](const LexiconState& state) {
            if (self) {
                self->endBusy();
                self->apply(state);
            }
        });
        return;
    }
    // Without a project only the user lexicon file is read, and state.project stays empty.
    job(
        []() {
            LexiconState state;
            state.ok = loadLexiconFile(userLexiconPath(), state.user, state.error);
            return state;
        },
        [this](const LexiconState& state) { apply(state); });
}

void LexiconModel::apply(const LexiconState& state) {
    if (!state.ok) {
        setStatus(str2q(state.error));
    }
    // A failed read that still brought entries replaces the state. One that brought none keeps the
    // entries already shown and only sets the status.
    if (state.ok || !state.user.empty() || !state.project.empty()) {
        state_ = state;
    }
    refilter();
}

void LexiconModel::refilter() {
    shown_.clear();
    const size_t projectCount = state_.project.size();
    // key is the entry's position in state_, not in shown_, so edits address the right entry even
    // while a search hides others. With 3 project and 2 user entries, the user entries are keys 3
    // and 4.
    const auto add = [&](const LexiconEntry& e, int key, bool user, int segs) {
        const QString word = str2q(e.word);
        const QString replacement = str2q(e.replacement);
        if (!search_.isEmpty() && !word.contains(search_, Qt::CaseInsensitive) &&
            !replacement.contains(search_, Qt::CaseInsensitive)) {
            return;
        }
        QVariantMap map;
        map.insert(QStringLiteral("key"), key);
        map.insert(QStringLiteral("word"), word);
        map.insert(QStringLiteral("replacement"), replacement);
        map.insert(QStringLiteral("wholeWord"), e.wholeWord);
        map.insert(QStringLiteral("matchCase"), e.matchCase);
        map.insert(QStringLiteral("lang"), str2q(e.lang));
        map.insert(QStringLiteral("user"), user);
        map.insert(QStringLiteral("phonemes"), isPhonemeReplacement(e.replacement));
        map.insert(QStringLiteral("segs"), segs);
        shown_.append(map);
    };
    for (size_t i = 0; i < projectCount; ++i) {
        // segs is -1 where no count was given, and for user entries whenever there is no project.
        const int segs = i < state_.projectSegs.size() ? state_.projectSegs[i] : -1;
        add(state_.project[i], static_cast<int>(i), false, segs);
    }
    for (size_t i = 0; i < state_.user.size(); ++i) {
        const int segs = project_ && i < state_.userSegs.size() ? state_.userSegs[i] : -1;
        add(state_.user[i], static_cast<int>(projectCount + i), true, segs);
    }
    emit entriesChanged();
}

void LexiconModel::applyEdit(const LexiconEdit& edit, const QString& done) {
    const auto finish = [this, done](const LexiconState& state) {
        apply(state);
        if (!state.ok) {
            return;
        }
        // The count of segments to convert again is added only with a project and only when it is
        // above zero.
        setStatus(project_ && state.staleSegs > 0
                      ? tr("%1 Segments to convert again: %2.").arg(done).arg(state.staleSegs)
                      : done);
    };
    if (project_) {
        beginBusy();
        project_->changeLexicon(edit,
                                [self = QPointer<LexiconModel>(this), finish](const LexiconState& state) {
                                    if (self) {
                                        self->endBusy();
                                        finish(state);
                                    }
                                });
        return;
    }
    job(
        [user = edit.user.value_or(state_.user)]() {
            LexiconState state;
            state.user = user;
            state.ok = saveLexiconFile(userLexiconPath(), user, state.error);
            return state;
        },
        finish);
}

void LexiconModel::saveEntry(int key, const QVariantMap& fields) {
    const LexiconEntry entry = entryOf(fields);
    if (entry.word.empty()) {
        setStatus(tr("Write the word or phrase to replace."));
        return;
    }
    // Without a project every entry goes to the user lexicon.
    const bool toUser = fields.value(QStringLiteral("user")).toBool() || !project_;
    const int projectCount = static_cast<int>(state_.project.size());
    LexiconEdit edit;
    std::vector<LexiconEntry> user = state_.user;
    const bool wasUser = key >= projectCount;
    // A project entry that stays in the project is changed in place under its own id.
    if (key >= 0 && !wasUser && key < projectCount && !toUser) {
        LexiconEntry changed = entry;
        changed.id = state_.project[static_cast<size_t>(key)].id;
        edit.projectChanged.push_back(changed);
    } else {
        // Otherwise the entry moves or is new: a project entry going to the user list is removed
        // from the project, and a user entry is taken out of the list before being put back.
        if (key >= 0 && !wasUser && key < projectCount) {
            edit.projectRemoved.push_back(state_.project[static_cast<size_t>(key)].id);
        }
        if (key >= 0 && wasUser && key - projectCount < static_cast<int>(user.size())) {
            user.erase(user.begin() + (key - projectCount));
            edit.user = user;
        }
        if (toUser) {
            // A user entry returns to its old position and a new or moved one is appended. With 2
            // project entries, key 3 is erased from user index 1 and reinserted there.
            const size_t at = key >= 0 && wasUser ? static_cast<size_t>(key - projectCount) : user.size();
            // min keeps the position in range when the key pointed past the end of the user list.
            user.insert(user.begin() + static_cast<long>(std::min(at, user.size())), entry);
            edit.user = user;
        } else {
            // A user entry moving to the project, or a new project entry, is sent as a change
            // without an id taken from the state.
            edit.projectChanged.push_back(entry);
        }
    }
    applyEdit(edit, tr("Saved \"%1\".").arg(str2q(entry.word)));
}

void LexiconModel::removeEntry(int key) {
    const int projectCount = static_cast<int>(state_.project.size());
    LexiconEdit edit;
    QString word;
    if (key >= 0 && key < projectCount) {
        edit.projectRemoved.push_back(state_.project[static_cast<size_t>(key)].id);
        word = str2q(state_.project[static_cast<size_t>(key)].word);
    } else if (key >= projectCount && key - projectCount < static_cast<int>(state_.user.size())) {
        std::vector<LexiconEntry> user = state_.user;
        word = str2q(user[static_cast<size_t>(key - projectCount)].word);
        user.erase(user.begin() + (key - projectCount));
        edit.user = user;
    } else {
        return;
    }
    applyEdit(edit, tr("Deleted \"%1\".").arg(word));
}

const LocalVoice* LexiconModel::voiceAt(int index) const {
    // Indexes follow voiceList_, which load builds in the same order as voiceRecords_.
    if (index < 0 || index >= static_cast<int>(voiceRecords_.size())) {
        return nullptr;
    }
    return &voiceRecords_[static_cast<size_t>(index)];
}

void LexiconModel::listen(const QVariantMap& fields, int voiceIndex) {
    const LocalVoice* voice = voiceAt(voiceIndex);
    LexiconEntry entry = entryOf(fields);
    if (!voice || entry.word.empty()) {
        setStatus(voice ? tr("Write the word or phrase to replace.") : tr("Choose a voice first."));
        return;
    }
    entry.lang.clear(); // heard in the chosen voice whatever its scope
    // The word is escaped as markup and then passed through a matcher holding only this entry, so
    // what is heard is the word with this entry applied.
    const std::string text = LexiconMatcher({entry}, voice->lang).apply(escapeMarkup(entry.word));
    // One worker is created on first use and kept. Pending requests are dropped so only the latest
    // word is spoken.
    if (!listenWorkers_) {
        listenWorkers_ = std::make_unique<TTSTaskMgr>(1);
    }
    listenWorkers_->clearPending();
    // Every listen writes to the same file name in the system temporary folder.
    listenWav_ = QDir(str2q(sysTempDir())).filePath(QStringLiteral("parlona-lexicon-listen.wav"));
    beginBusy();
    tts_convert_process_client(*listenWorkers_, *voice, 1.0f, {text}, q2str(listenWav_),
                               [this](bool ok, const std::string& message, double) {
                                   endBusy();
                                   if (!ok) {
                                       setStatus(str2q(message));
                                       return;
                                   }
                                   player_.play(listenWav_, nullptr, nullptr);
                               });
}

void LexiconModel::showPhonemes(const QString& word, int voiceIndex) {
    const LocalVoice* voice = voiceAt(voiceIndex);
    if (!voice || word.trimmed().isEmpty()) {
        setStatus(voice ? tr("Write the word or phrase to replace.") : tr("Choose a voice first."));
        return;
    }
    job(
        [configPath = voice->configPath, text = q2str(word.trimmed())]() {
            std::pair<std::string, std::string> result; // phonemes, error
            VoiceConfig config;
            if (!loadVoiceConfig(configPath, config, result.second)) {
                return result;
            }
            // eSpeak is prepared only when config.phonemes.textPhonemes is false.
            if (!config.phonemes.textPhonemes && !espeakPrepare(std::filesystem::u8path(eSpeakDataPath()),
                                                                config.phonemes.espeakVoice, result.second)) {
                return result;
            }
            phonemesForDisplay(text, config.phonemes, result.first, result.second);
            return result;
        },
        [this](const std::pair<std::string, std::string>& result) {
            // Any error text wins over the phonemes.
            if (!result.second.empty()) {
                setStatus(str2q(result.second));
                return;
            }
            emit phonemesShown(str2q(result.first));
        });
}

void LexiconModel::importFile(const QUrl& file, bool user) {
    const std::string path = q2str(file.toLocalFile());
    job(
        [path]() {
            std::pair<std::vector<LexiconEntry>, std::string> result;
            std::string error;
            const std::string content = readWhole(path, error);
            if (!error.empty()) {
                result.second = error;
                return result;
            }
            std::vector<std::string> problems;
            readLexiconTsv(content, result.first, problems);
            // Each rejected line's message is added to result.second, one per line.
            for (const std::string& p : problems) {
                result.second += (result.second.empty() ? "" : "\n") + p;
            }
            return result;
        },
        [this, user](const std::pair<std::vector<LexiconEntry>, std::string>& result) {
            // An import with no usable entries changes nothing and reports the problems, or that
            // the file holds no entries.
            if (result.first.empty()) {
                setStatus(result.second.empty() ? tr("The file holds no entries.") : str2q(result.second));
                return;
            }
            LexiconEdit edit;
            if (user || !project_) {
                std::vector<LexiconEntry> merged = state_.user;
                mergeInto(merged, result.first, nullptr);
                edit.user = merged;
            } else {
                std::vector<LexiconEntry> merged = state_.project;
                // Only the entries touched by the merge go to the project as changes, with
                // replaced ones carrying the existing id. The merged copy itself is not stored.
                mergeInto(merged, result.first, &edit.projectChanged);
            }
            // The count is of entries read from the file, replaced and added alike.
            QString done = tr("Imported %1 entries.").arg(result.first.size());
            if (!result.second.empty()) {
                done += QLatin1Char(' ') + tr("Lines left out:") + QLatin1Char('\n') + str2q(result.second);
            }
            applyEdit(edit, done);
        });
}

void LexiconModel::exportFile(const QUrl& file, bool user) {
    const std::string path = q2str(file.toLocalFile());
    // The entries are copied at call time, so edits made while the file is written do not reach
    // it.
    const std::vector<LexiconEntry> entries = user || !project_ ? state_.user : state_.project;
    job(
        [path, entries]() {
            std::string error;
            saveLexiconFile(path, entries, error);
            return error;
        },
        [this, path, count = entries.size()](const std::string& error) {
            setStatus(error.empty() ? tr("Exported %1 entries to %2.").arg(count).arg(str2q(path))
                                    : str2q(error));
        });
}
