#pragma once
// The File Converter's loop, shared by the home page and `--import`: each file is read into a document
// and handed to a builder that makes its project. A file that fails is named with its reason and the
// others still go; a stop ends the run within the file in hand.

#include "import/documentreader.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <vector>

struct ImportFileChoice {
    QString path; // a local file
    ImportOptions options;
};

struct ImportOutcome {
    QStringList errors; // one message per failed file, naming the file
    QStringList paths;  // folders of the projects made, in order
    bool cancelled = false;
};

// fraction of the whole run in [0, 1] and the name of the file in hand.
using ImportProgress = std::function<void(double fraction, const QString& fileName)>;

// Makes the project of a document named `name`: its folder, or an empty text with `error` set (an
// empty error: stopped).
using ProjectBuilder = std::function<QString(const QString& name, const Document& doc,
                                             const std::function<void(double)>& progress, QString& error)>;

ImportOutcome importDocuments(const std::vector<ImportFileChoice>& files, const ProjectBuilder& build,
                              const std::atomic<bool>& stop, const ImportProgress& progress);

// The user's message for a file that could not be read.
QString readFailureMessage(const QString& fileName, const ReadResult& read);
