#pragma once
// The File Converter's work, shared by the home page and `--import`: each file becomes a new project
// named after it, whose segments are the document's paragraphs and whose chapters start at its
// headings. A project is built in a staging folder and appears in the projects folder only once it is
// complete; a failing file leaves nothing and the others are still imported.

#include "import/documentreader.h"
#include "voices/localvoices.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

class TTSProject;

struct ImportFileChoice {
    QString path; // a local file
    ImportOptions options;
};

struct ImportOutcome {
    QStringList errors; // one message per failed file, naming the file
    QStringList paths;  // folders of the projects made, in order
    bool cancelled = false;
};

// The default voice for the project of a document (an empty uid refuses the file).
using VoiceChooser = std::function<LocalVoice(const Document& doc)>;

// fraction of the whole import in [0, 1] and the name of the file being read.
using ImportProgress = std::function<void(double fraction, const QString& fileName)>;

// Imports the files in order with the chosen default voice and speed. Stops, leaving nothing of the file
// in hand, soon after `stop` is set.
ImportOutcome importDocuments(const std::vector<ImportFileChoice>& files, const VoiceChooser& voiceFor,
                              float srate, const std::atomic<bool>& stop, const ImportProgress& progress);

// The installed voice for a language ("de-AT", "de_DE", "de"): the same language and region first, then
// the same language; false when none speaks it.
bool voiceForLanguage(const std::vector<LocalVoice>& voices, const QString& language, LocalVoice& voice);

// Keys of the book's facts in a project's info table.
extern const char kInfoBookTitle[];
extern const char kInfoBookAuthor[];
extern const char kInfoBookLanguage[];
extern const char kInfoBookCover[]; // the cover's file name inside the project folder

// Writes the document into an open, empty project: paragraphs as segments (a chapter's first one marked
// with its title), the book's facts and the cover file. False with `error` on failure or when stopped.
bool storeDocument(TTSProject& project, const Document& doc, const std::atomic<bool>& stop,
                   const std::function<void(double)>& progress, std::string& error);

// The user's message for a file that could not be read.
QString readFailureMessage(const QString& fileName, const ReadResult& read);
