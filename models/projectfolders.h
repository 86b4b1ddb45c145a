#pragma once
// Making and removing project folders for the interface models: a new project from a display name
// (shared by "Text to Speech" and the File Converter) and the deletion of a listed project.

#include "project/projecttypes.h"

#include <QString>
#include <QVariant>

#include <filesystem>
#include <string>

struct LocalVoice;

// The installed voice as a project's voice table keeps it.
ProjectVoice projectVoiceFrom(const LocalVoice& voice);

// Creates a project named `name` speaking with `voice` (a variant holding a LocalVoice) at `srate`, in
// a new folder under projectsDir() named after it. Returns the folder, or an empty text with `error`
// set; a failed creation leaves nothing behind.
QString createProjectInner(const QString& name, const QVariant& voice, float srate, QString& error);

// The folder name a project of that display name gets under projectsDir() (before numbering).
std::string projectFolderName(const QString& name);

// A private folder under projectsDir() where this process builds projects before they are listed. It
// is never listed itself (it holds no manifest); a build moves out of it with publishProjectFolder.
std::filesystem::path importStagingDir();
// Moves a complete project folder from the staging area to the first free name for `name` under
// projectsDir(), in one rename: the project appears whole or not at all. The new folder, or an empty
// path with `error` set.
std::filesystem::path publishProjectFolder(const std::filesystem::path& staging, const QString& name,
                                           std::string& error);
// Removes what imports of processes that are gone left in the staging area.
void removeImportLeftovers();

// Deletes a project folder with everything in it. Symbolic links are removed, never followed; a folder
// that is already gone counts as deleted. On failure `error` holds the system's reason.
bool removeProjectFolder(const std::string& path, std::string& error);
