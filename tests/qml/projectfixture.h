#pragma once
// Test-only QML type ProjectFixture (module ParlonaTest 1.0): real projects in the run's home folder,
// with chosen creation times, files to import, and a voice record as the voice selector hands it over.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

class ProjectFixture : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // A LocalVoice as the voice selector passes it (the projects only record it).
    Q_INVOKABLE QVariant voice() const;
    // The uid of a voice record, to see which voice a variant holds.
    Q_INVOKABLE QString voiceUid(const QVariant& voice) const;
    // Creates a project as the home page does and sets its creation time (Unix seconds); returns its
    // folder, or an empty text (the reason is logged).
    Q_INVOKABLE QString createProject(const QString& name, qint64 created) const;
    // The names of the listed projects, newest first, as the projects list reads them.
    Q_INVOKABLE QStringList projectNames() const;
    Q_INVOKABLE bool exists(const QString& path) const;
    // Deletes every project folder.
    Q_INVOKABLE void removeAllProjects() const;
    // Writes a UTF-8 file in the home folder and returns its address, as the file dialog gives it.
    Q_INVOKABLE QUrl writeFile(const QString& name, const QString& text) const;
};

void registerProjectFixture();
