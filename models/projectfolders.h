#pragma once
// Making and removing project folders for the interface models: a new project from a display name
// (shared by "Text to Speech" and the File Converter) and the deletion of a listed project.

#include "project/projecttypes.h"
#include "tts/projectvoice.h"

#include <QString>
#include <QVariant>

#include <string>

// Creates a project named `name` speaking with `voice` (a variant holding a LocalVoice) at `srate`, in
// a new folder under projectsDir() named after it. Returns the folder, or an empty text with `error`
// set; a failed creation leaves nothing behind.
QString createProjectInner(const QString& name, const QVariant& voice, float srate, QString& error);

// Deletes a project folder with everything in it. Symbolic links are removed, never followed; a folder
// that is already gone counts as deleted. On failure `error` holds the system's reason.
bool removeProjectFolder(const std::string& path, std::string& error);
