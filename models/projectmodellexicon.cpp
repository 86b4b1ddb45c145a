// ProjectModel: the project's and the user's pronunciation lexicons. Changes are stored on the project
// thread together with the segments they make stale, so a crash never leaves audio marked current
// that the new lexicon would speak differently.
#include "models/projectmodel.h"

#include "models/projectmodelbackend.h"
#include "tts/lexiconfile.h"

#include <algorithm>
#include <chrono>

namespace {

// How many segments each entry of the merged lexicon changes, split back into project and user.
void countSegs(const std::map<int, ProjectVoice>& voices, const std::vector<ProjectSeg>& segs,
               LexiconState& state) {
    // The merged list is indexed like counts. Each segment is matched in its voice's language, and
    // a segment whose voice_id is not among voices is matched with the empty language.
    const std::vector<LexiconEntry> merged = mergeLexicons(state.project, state.user);
    std::vector<int> counts(merged.size(), 0);
    LexiconMatchers matchers(merged);
    for (const ProjectSeg& seg : segs) {
        auto voice = voices.find(seg.voice_id);
        const std::string lang = voice == voices.end() ? std::string() : voice->second.lang;
        for (size_t used : matchers.forLang(lang).usedEntries(seg.text)) {
            ++counts[used];
        }
    }
    // The merged list starts with the project's entries, so their counts are its first
    // project.size() counts.
    state.projectSegs.assign(counts.begin(), counts.begin() + static_cast<long>(state.project.size()));
    // A user entry that is not found in the merged list, such as one overridden, keeps 0.
    state.userSegs.assign(state.user.size(), 0);
    // User entries follow the project's in the merged list, in their own order, minus those overridden.
    size_t next = state.project.size();
    // This walks the user entries and the merged tail in step. A user entry takes the next merged
    // count only when word, replacement and lang are all equal. For example, with user [a, b, c]
    // where b is overridden, the tail is [a, c]: a matches, b is compared with c and keeps 0, and
    // c matches.
    for (size_t i = 0; i < state.user.size() && next < merged.size(); ++i) {
        const LexiconEntry& m = merged[next];
        const LexiconEntry& u = state.user[i];
        if (m.word == u.word && m.replacement == u.replacement && m.lang == u.lang) {
            state.userSegs[i] = counts[next++];
        }
    }
}

// An id the backend no longer finds is skipped, so a removed segment is not counted.
std::vector<ProjectSeg> storedSegs(ProjectModelBackend& b, const std::vector<int>& ids) {
    std::vector<ProjectSeg> segs;
    for (int id : ids) {
        if (const ProjectSeg* seg = b.find(id)) {
            segs.push_back(*seg);
        }
    }
    return segs;
}

struct LexiconChangeResult {
    LexiconState state;
    std::vector<std::pair<int, int64_t>> modified;
};

// The user file is written first, then the database. Stale segments are found from the lexicons as
// they will be, before either is written, so they are stored in the same save.
LexiconChangeResult changeJob(ProjectModelBackend& b, const LexiconEdit& edit,
                              const std::map<int, ProjectVoice>& voices, const std::vector<int>& ids) {
    LexiconChangeResult r;
    std::vector<LexiconEntry> project = b.projectLexicon();
    for (const LexiconEntry& changed : edit.projectChanged) {
        // An entry with an id of 0 or less never matches, so it is appended as new.
        auto same = std::find_if(project.begin(), project.end(),
                                 [&](const LexiconEntry& e) { return changed.id > 0 && e.id == changed.id; });
        if (same != project.end()) {
            *same = changed;
        } else {
            project.push_back(changed);
        }
    }
    // Removals come after changes, so an id that is both changed and removed ends up removed.
    for (int removed : edit.projectRemoved) {
        project.erase(std::remove_if(project.begin(), project.end(),
                                     [&](const LexiconEntry& e) { return e.id == removed; }),
                      project.end());
    }
    // Without a user edit, the current user lexicon is used as it stands.
    const std::vector<LexiconEntry> user = edit.user ? *edit.user : b.userLexicon();
    const std::vector<int> stale = b.segsChangedByLexicons(project, user, voices);
    const int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    std::string error;
    // If the user file fails to save, nothing is written to the database and the error is returned
    // with ok false.
    if (edit.user && !saveLexiconFile(userLexiconPath(), *edit.user, error)) {
        r.state.ok = false;
        r.state.error = error;
        return r;
    }
    std::vector<LexiconEntry> changed = edit.projectChanged;
    // After the save, project is refilled from the database, so the state returned holds the
    // stored entries.
    if (!b.project->db.saveLexicon(changed, edit.projectRemoved, stale, now) ||
        !b.project->db.lexicon(project)) {
        r.state.ok = false;
        r.state.error = b.project->db.lastError();
        return r;
    }
    // The modified pairs go back to the model thread, which refreshes those rows.
    r.modified = b.setLexicons(project, user, stale, now);
    if (edit.user) {
        b.rememberUserLexicon();
    }
    r.state.project = project;
    r.state.user = user;
    r.state.staleSegs = static_cast<int>(stale.size());
    countSegs(voices, storedSegs(b, ids), r.state);
    return r;
}

} // namespace

// Voices and segment ids are captured by value here. The counting runs as a backend job, and its
// result is dropped if closing was requested meanwhile.
void ProjectModel::readLexicon(std::function<void(const LexiconState&)> done) {
    if (closeRequested_) {
        return;
    }
    backend_->job(
        [voices = voicesById_, ids = allSegIds()](ProjectModelBackend& b) {
            LexiconState state;
            state.project = b.projectLexicon();
            state.user = b.userLexicon();
            countSegs(voices, storedSegs(b, ids), state);
            return state;
        },
        [this, done](const LexiconState& state) {
            if (!closeRequested_) {
                done(state);
            }
        });
}

void ProjectModel::changeLexicon(const LexiconEdit& edit, std::function<void(const LexiconState&)> done) {
    if (closeRequested_) {
        return;
    }
    // Typing still on its way is stored first: the stale segments are found in the stored texts.
    flushEdits();
    backend_->job([edit, voices = voicesById_,
                   ids = allSegIds()](ProjectModelBackend& b) { return changeJob(b, edit, voices, ids); },
                  [this, done](const LexiconChangeResult& r) {
                      if (closeRequested_) {
                          return;
                      }
                      // The rows are refreshed before done runs, so the caller sees rows that
                      // match the new state.
                      refreshDefaultVoiceRows(r.modified);
                      done(r.state);
                  });
}
