#pragma once
// The File Converter's work on the model's thread: each file becomes a new project named after it,
// whose segments are the file's non-blank lines.

#include <QList>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <atomic>
#include <filesystem>
#include <string>

struct LocalVoice;

struct ImportOutcome {
    QString error;    // empty when every file was imported; names the file that stopped the import
    QString lastPath; // folder of the last project made
    int imported = 0;
};

// Imports the files in order with the default voice (a variant holding a LocalVoice) and speed. Stops at
// the first failure, or before the next file once `stop` is set. A file that fails leaves no project.
ImportOutcome importFiles(const QList<QUrl>& urls, const QVariant& voice, float srate,
                          const std::atomic<bool>& stop);

// The headless audiobook's import of a .txt or .html book: a new project in `folder` (which must not
// exist yet) named after the file, speaking with the voice at the speed. False with an English `error`.
bool importTextBook(const std::string& book, const std::filesystem::path& folder, const LocalVoice& voice,
                    float speed, std::string& error);
