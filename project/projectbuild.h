#pragma once
// A new project from a document, built whole before anyone sees it: made in a private staging folder
// under projectsDir() (never listed: it holds no manifest of its own), then moved into the projects
// folder in one rename. What a killed build leaves in the staging area goes at the next build.

#include "common/document.h"
#include "project/projecttypes.h"

#include <QString>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>

class TTSProject;

// Keys of the book's facts in a project's info table.
extern const char kInfoBookTitle[];
extern const char kInfoBookAuthor[];
extern const char kInfoBookLanguage[];
extern const char kInfoBookCover[]; // the cover's file name inside the project folder

// The folder name a project of that display name gets under projectsDir() (before numbering).
std::string projectFolderName(const QString& name);

// This process's staging folder.
std::filesystem::path importStagingDir();
// Removes what builds of processes that are gone left in the staging area.
void removeImportLeftovers();

// Writes the document into an open, empty project: paragraphs as segments (a chapter's first one marked
// with its title), the book's facts and the cover file. Segments go in batches, so that a stop is seen
// within a fraction of a second. False with `error` on failure or when stopped.
bool storeDocument(TTSProject& project, const Document& doc, const std::atomic<bool>& stop,
                   const std::function<void(double)>& progress, std::string& error);

// Builds the project named `name` and publishes it under the first free folder name. The new folder;
// an empty path with `error` set on failure, or with `error` empty when `stop` was set. Nothing is left
// behind unless it succeeds.
std::filesystem::path buildProject(const Document& doc, const QString& name, const ProjectVoice& voice,
                                   float srate, const std::atomic<bool>& stop,
                                   const std::function<void(double)>& progress, std::string& error);
