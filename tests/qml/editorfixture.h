#pragma once
// Test-only QML type EditorFixture (module ParlonaTest 1.0): generated voices installed in the run's
// home folder, projects with segments in those voices, and what a project holds on disk, for the
// project editor's tests. Editor models convert with the real worker executable.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantList>

class EditorFixture : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Installs a generated voice (one speaker) once per run; false when the generator fails.
    Q_INVOKABLE bool installVoice(const QString& uid, const QString& name) const;
    // Removes an installed voice, as if it had been deleted after a project began to use it.
    Q_INVOKABLE void uninstallVoice(const QString& uid) const;
    // The installed voice as the voice selector hands it over (an invalid variant when missing).
    Q_INVOKABLE QVariant voice(const QString& uid) const;
    // A project speaking with voice defaultUid, one segment per text; segment i speaks with segUids[i]
    // when that is given and not empty. Returns the folder, or an empty text (the reason is logged).
    Q_INVOKABLE QString createProject(const QString& name, const QString& defaultUid,
                                      const QStringList& texts,
                                      const QStringList& segUids = QStringList()) const;
    // Segments as stored: {id, text, voice_uid, srate, converted, seconds}, in display order.
    Q_INVOKABLE QVariantList storedSegs(const QString& folder) const;
    // Whether the segment's audio file exists.
    Q_INVOKABLE bool segAudioExists(const QString& folder, int segId) const;
    // A new empty folder in the home folder, as the folder chooser gives it (a file address).
    Q_INVOKABLE QUrl makeFolder(const QString& name) const;
    // Paths of the files below a folder address, relative to it, sorted.
    Q_INVOKABLE QStringList filesIn(const QUrl& folder) const;
    Q_INVOKABLE void removeAllProjects() const;
};

void registerEditorFixture();
