/*
 * Reads a book with default import options and turns a read failure into a message naming the
 * file. It creates a project in the folder with the voice and speed, named after the document's
 * title or else the file name. Then it stores the document's content in the new project.
 */
#include "cli/bookimport.h"

#include "common/q2str.h"
#include "import/documentreader.h"
#include "import/importrun.h"
#include "project/projectbuild.h"
#include "project/ttsproject.h"
#include "tts/projectvoice.h"
#include "voices/localvoices.h"

#include <atomic>

bool importBookProject(const std::string& book, const std::filesystem::path& folder, const LocalVoice& voice,
                       float speed, std::string& error) {
    const QString path = str2q(book);
    const ReadResult read = readDocumentFile(path, ImportOptions(), ReadControl());
    const std::string fileName = std::filesystem::u8path(book).filename().u8string();
    if (read.error != ReadError::None) {
        error = q2str(readFailureMessage(str2q(fileName), read));
        return false;
    }
    const std::string name = read.doc.title.isEmpty() ? fileName : q2str(read.doc.title);
    TTSProject project;
    if (!project.create(folder, name, projectVoiceFrom(voice), speed)) {
        error = project.lastError();
        return false;
    }
    // The stop flag is never set, so the store always runs to the end.
    const std::atomic<bool> stop{false};
    return storeDocument(project, read.doc, stop, nullptr, error);
}
