/*
 * Implements the EditorFixture helpers on top of the real project and voice code. Voices are
 * generated under voicesRoot(), and projects come from createProjectInner and are then reopened
 * through TTSProject to add segments. Stored state is read back by reopening the project folder.
 * Each call opens its own TTSProject, so nothing is kept between calls. A test must install a
 * voice before naming it in createProject, because voice() resolves uids only against installed
 * voices.
 */
#include "tests/qml/editorfixture.h"

#include "common/q2str.h"
#include "common/qt_osdirs.h"
#include "models/projectfolders.h"
#include "project/spkcolor.h"
#include "project/ttsproject.h"
#include "tests/support/testvoices.h"
#include "voices/localvoices.h"

#include <QDir>
#include <QDirIterator>
#include <QtQml>

#include <filesystem>
#include <map>

namespace {

// Id of the project's voice row for an installed voice, added when missing; 0 for the default voice.
int voiceRowFor(TTSProject& project, const LocalVoice& voice, const std::string& defaultUid) {
    if (voice.uid == defaultUid) {
        return 0;
    }
    const ProjectVoice row = projectVoiceFrom(voice);
    // Reuses a matching existing row, so two segments in the same voice share one id; a result of
    // 0 means no match was found.
    const int found = project.db.findVoiceExceptDefault(row);
    if (found != 0) {
        return found;
    }
    // The colour is chosen from the id the new row is expected to get, one past the last voice id;
    // for example, with voice rows 1 and 2 stored, the new row is coloured spkcolor(3).
    return project.db.insertVoice(row, spkcolor(project.db.lastVoiceId() + 1));
}

} // namespace

bool EditorFixture::installVoice(const QString& uid, const QString& name) const {
    LocalVoice existing;
    // Looks up speaker 0 of the uid; a voice already installed is left as it is, so repeated calls
    // in a run keep the first name.
    if (findLocalVoice(q2str(uid), 0, existing)) {
        return true;
    }
    TestVoiceSpec spec;
    spec.uid = q2str(uid);
    spec.name = q2str(name);
    std::string err;
    if (!makeTestVoice(voicesRoot(), spec, err)) {
        qWarning("EditorFixture: %s", err.c_str());
        return false;
    }
    return true;
}

void EditorFixture::uninstallVoice(const QString& uid) const {
    // Deletes the voice's folder under voicesRoot(); a missing folder is not reported.
    QDir(QDir(str2q(voicesRoot())).filePath(uid)).removeRecursively();
}

QVariant EditorFixture::voice(const QString& uid) const {
    LocalVoice v;
    return findLocalVoice(q2str(uid), 0, v) ? QVariant::fromValue(v) : QVariant();
}

QString EditorFixture::createProject(const QString& name, const QString& defaultUid, const QStringList& texts,
                                     const QStringList& segUids) const {
    QString error;
    // The speed factor is 1.0; error is only read when folder comes back empty, which is how the
    // warning below picks its text.
    const QString folder = createProjectInner(name, voice(defaultUid), 1.0f, error);
    TTSProject project;
    if (folder.isEmpty() || !project.open(q2str(folder))) {
        qWarning("EditorFixture: %s", qUtf8Printable(folder.isEmpty() ? error : str2q(project.lastError())));
        return QString();
    }
    std::vector<ProjectSeg> segs;
    for (int i = 0; i < texts.size(); ++i) {
        ProjectSeg seg;
        seg.text = q2str(texts.at(i));
        // segUids may be shorter than texts; missing or empty entries leave seg.voice_id
        // untouched.
        const QString uid = i < segUids.size() ? segUids.at(i) : QString();
        if (!uid.isEmpty()) {
            seg.voice_id = voiceRowFor(project, voice(uid).value<LocalVoice>(), q2str(defaultUid));
        }
        segs.push_back(seg);
    }
    // All segments go in with one call; with no texts nothing is inserted, and the empty project's
    // folder is still returned.
    if (!segs.empty() && !project.db.insertSegsAfter(0, segs, 0, 0)) {
        qWarning("EditorFixture: %s", project.db.lastError().c_str());
        return QString();
    }
    return folder;
}

QVariantList EditorFixture::storedSegs(const QString& folder) const {
    TTSProject project;
    QVariantList out;
    if (!project.open(q2str(folder))) {
        qWarning("EditorFixture: %s", project.lastError().c_str());
        return out;
    }
    std::map<int, std::string> uids;
    // Maps voice row ids to uids first; a segment whose voice_id has no row gets an empty uid,
    // because operator[] inserts an empty string.
    project.db.voices([&uids](const ProjectVoice& v) { uids[v.id] = v.uid; }, -1);
    project.db.segs([&out, &uids](const ProjectSeg& seg) {
        out.append(QVariantMap{{QStringLiteral("id"), seg.id},
                               {QStringLiteral("text"), str2q(seg.text)},
                               {QStringLiteral("voice_id"), seg.voice_id},
                               {QStringLiteral("voice_uid"), str2q(uids[seg.voice_id])},
                               {QStringLiteral("srate"), seg.srate},
                               {QStringLiteral("converted"), static_cast<qint64>(seg.converted)},
                               {QStringLiteral("seconds"), seg.seconds}});
    });
    return out;
}

bool EditorFixture::segAudioExists(const QString& folder, int segId) const {
    TTSProject project;
    // False both when the folder fails to open and when the segment's wav file is absent.
    return project.open(q2str(folder)) && std::filesystem::exists(project.segWav(segId));
}

QUrl EditorFixture::makeFolder(const QString& name) const {
    QDir home = QDir::home();
    // Any earlier folder of that name is wiped first, so every call starts empty; name is relative
    // to the home folder.
    QDir(home.filePath(name)).removeRecursively();
    home.mkpath(name);
    return QUrl::fromLocalFile(home.filePath(name));
}

QStringList EditorFixture::filesIn(const QUrl& folder) const {
    const QDir root(folder.toLocalFile());
    QStringList files;
    // Walks subfolders but lists files only, so empty folders never appear.
    QDirIterator it(root.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        // Paths are relative to the root, such as a/b.wav, and sorted below so tests can compare
        // whole lists.
        files.append(root.relativeFilePath(it.next()));
    }
    files.sort();
    return files;
}

void EditorFixture::removeAllProjects() const {
    // Wipes the whole projects directory, including projects made by other fixtures in the run.
    QDir(str2q(projectsDir())).removeRecursively();
}

void registerEditorFixture() {
    qmlRegisterType<EditorFixture>("ParlonaTest", 1, 0, "EditorFixture");
}
