/*
 * Implements ProjectFixture with the real project code. createProjectInner makes each project with
 * a fixed voice record, and the project's manifest is then rewritten so its creation time is the
 * one the test chose. Listing reads the projects back through ttsprojects. Files to import are
 * written in the home folder.
 */
#include "tests/qml/projectfixture.h"

#include "common/jsonobject.h"
#include "common/q2str.h"
#include "common/qt_osdirs.h"
#include "models/projectfolders.h"
#include "project/ttsproject.h"
#include "voices/localvoices.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QtQml>

#include <filesystem>
#include <vector>

QVariant ProjectFixture::voice() const {
    LocalVoice voice;
    // Fixed values; this voice is never installed, only recorded by the projects made with it.
    voice.uid = "fixture-voice";
    voice.spk = 0;
    voice.lang = "en_US";
    voice.eng = "English";
    voice.native = "English";
    voice.name = "Ava";
    return QVariant::fromValue(voice);
}

QString ProjectFixture::voiceUid(const QVariant& voice) const {
    // Gives an empty text for any variant that does not hold a LocalVoice.
    return voice.canConvert<LocalVoice>() ? str2q(voice.value<LocalVoice>().uid) : QString();
}

QString ProjectFixture::createProject(const QString& name, qint64 created) const {
    QString error;
    const QString path = createProjectInner(name, voice(), 1.0f, error);
    if (path.isEmpty()) {
        qWarning("ProjectFixture: %s", qUtf8Printable(error));
        return QString();
    }
    const std::string manifestPath = (std::filesystem::path(q2str(path)) / "manifest").string();
    // Reads the manifest that createProjectInner wrote, changes only created, and writes the whole
    // object back.
    JSONObject manifest = JSONObject::parseFile(manifestPath);
    manifest.set("created", static_cast<int64_t>(created));
    // QSaveFile writes to a temporary file and replaces the manifest only on commit, so a failed
    // write leaves the old manifest in place.
    QSaveFile file(str2q(manifestPath));
    const QByteArray text = QByteArray::fromStdString(manifest.toString());
    // A short write counts as a failure too.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        qWarning("ProjectFixture: %s", qUtf8Printable(file.errorString()));
        return QString();
    }
    return path;
}

QStringList ProjectFixture::projectNames() const {
    std::vector<TTSProjectInfo> projects;
    ttsprojects(projects);
    QStringList names;
    for (const TTSProjectInfo& p : projects) {
        names.append(str2q(p.name));
    }
    return names;
}

bool ProjectFixture::exists(const QString& path) const {
    return QFileInfo::exists(path);
}

void ProjectFixture::removeAllProjects() const {
    QDir(str2q(projectsDir())).removeRecursively();
}

QUrl ProjectFixture::writeFile(const QString& name, const QString& text) const {
    const QString path = QDir::home().filePath(name);
    QFile file(path);
    // A failed open or write is only logged; the address is returned anyway.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0) {
        qWarning("ProjectFixture: %s", qUtf8Printable(file.errorString()));
    }
    return QUrl::fromLocalFile(path);
}

void registerProjectFixture() {
    qmlRegisterType<ProjectFixture>("ParlonaTest", 1, 0, "ProjectFixture");
}
