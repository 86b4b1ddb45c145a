/*
 * Builds a new project from an imported Document. The project is created in a private staging
 * folder under the projects directory, the paragraphs are stored as segments in batches, then the
 * book facts and cover are stored, and finally the finished folder is moved to a free project name
 * in a single rename. Staging folders are named by process id and a per-process serial, which lets
 * removeImportLeftovers delete those left by processes that have ended. A stop request or any
 * failure removes the staging folder and returns an empty path.
 */
#include "project/projectbuild.h"

#include "common/q2str.h"
#include "common/qt_osdirs.h"
#include "common/tsfsys.h"
#include "project/pathutil.h"
#include "project/ttsproject.h"

#include <QSaveFile>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace fs = std::filesystem;

// These are the info keys under which storeFacts records the book's facts in the project database;
// book.cover holds the cover's file name inside the project folder.
const char kInfoBookTitle[] = "book.title";
const char kInfoBookAuthor[] = "book.author";
const char kInfoBookLanguage[] = "book.language";
const char kInfoBookCover[] = "book.cover";

namespace {

// File systems allow 255 bytes per name; this leaves room for the "(n)" of a taken name.
const size_t kMaxFolderNameBytes = 200;
// validPath() races only against other programs; this bounds a file system that keeps answering
// "exists".
const int kMaxClaimAttempts = 1000;
const char kStagingFolder[] = ".importing";
// This many segments are stored per database call; the stop flag is checked and progress reported
// between batches.
const size_t kSegmentBatch = 2000;

fs::path stagingRoot() {
    return fs::path(projectsDir()) / kStagingFolder;
}

bool processIsGone(const std::string& name) {
    char* end = nullptr;
    const long pid = std::strtol(name.c_str(), &end, 10);
    // strtol must consume the whole name: "123" parses, while "12a" and "" do not, and such
    // folders are treated as gone and removed.
    if (name.empty() || *end != '\0' || pid <= 0) {
        return true; // not a build's folder
    }
    // This process's own folder is kept, because other builds in this process may be using it.
    if (pid == static_cast<long>(::getpid())) {
        return false;
    }
    // kill with signal 0 only checks whether the process exists, and ESRCH means it does not. A
    // refusal such as EPERM means the process exists, so its folder is kept.
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// Moves a complete folder from the staging area to the first free name in one rename: rename() never
// replaces a folder that has something in it, so a name taken meanwhile fails and the next is tried.
fs::path publish(const fs::path& staging, const QString& name, std::string& error) {
    const fs::path root = projectsDir();
    const std::string folderName = projectFolderName(name);
    for (int attempt = 0; attempt < kMaxClaimAttempts; ++attempt) {
        const fs::path candidate = validPath(root / folderName);
        std::error_code ec;
        tsfsys::rename(staging, candidate, ec);
        if (!ec) {
            return candidate;
        }
        // Only a name that was taken meanwhile moves on to the next candidate; any other failure
        // ends with the error and the failing path.
        if (ec != std::errc::directory_not_empty && ec != std::errc::file_exists) {
            error = ec.message() + " (" + candidate.string() + ")";
            return fs::path();
        }
    }
    error = "No free folder name (" + (root / folderName).string() + ")";
    return fs::path();
}

bool writeCover(const fs::path& folder, const Document& doc, std::string& name, std::string& error) {
    // The cover is saved in the project folder as "cover." plus the document's suffix, and only
    // that name, not a full path, is stored in the database.
    name = "cover." + q2str(doc.coverSuffix);
    QSaveFile file(str2q((folder / name).string()));
    // QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves no
    // partial cover. A short write also counts as a failure.
    if (!file.open(QIODevice::WriteOnly) || file.write(doc.cover) != doc.cover.size() || !file.commit()) {
        error = q2str(file.errorString());
        return false;
    }
    return true;
}

bool storeFacts(TTSProject& project, const Document& doc, std::string& error) {
    const std::pair<const char*, QString> facts[] = {
        {kInfoBookTitle, doc.title}, {kInfoBookAuthor, doc.author}, {kInfoBookLanguage, doc.language}};
    for (const auto& fact : facts) {
        // Empty facts are not stored.
        if (!fact.second.isEmpty() && !project.db.setInfo(fact.first, q2str(fact.second))) {
            error = project.db.lastError();
            return false;
        }
    }
    if (doc.cover.isEmpty()) {
        return true;
    }
    std::string cover;
    if (!writeCover(project.path(), doc, cover, error)) {
        return false;
    }
    if (!project.db.setInfo(kInfoBookCover, cover)) {
        error = project.db.lastError();
        return false;
    }
    return true;
}

std::vector<ProjectSeg> segmentsOf(const Document& doc) {
    std::vector<ProjectSeg> segs;
    segs.reserve(static_cast<size_t>(doc.paragraphCount()));
    for (const DocChapter& chapter : doc.chapters) {
        for (int i = 0; i < chapter.paragraphs.size(); ++i) {
            ProjectSeg seg;
            seg.text = q2str(chapter.paragraphs.at(i));
            // Only the first paragraph of a titled chapter carries the title; a chapter with no
            // paragraphs adds no segment.
            if (i == 0 && !chapter.title.isEmpty()) {
                seg.chapter = true;
                seg.chapterTitle = q2str(chapter.title);
            }
            segs.push_back(std::move(seg));
        }
    }
    if (segs.empty()) {
        segs.emplace_back(); // an empty document gives a project with one empty segment to type into
    }
    return segs;
}

} // namespace

std::string projectFolderName(const QString& name) {
    std::string folder = pathutil::encodeFileNameWin(q2str(name));
    if (folder.size() > kMaxFolderNameBytes) {
        size_t cut = kMaxFolderNameBytes;
        // folder[cut] is the first byte to be dropped, and while it is a continuation byte the cut
        // moves back toward its lead byte. For example, a three-byte character at bytes 199 to 201
        // moves cut from 200 to 199, keeping 199 bytes.
        while (cut > 0 && (static_cast<unsigned char>(folder[cut]) & 0xc0) == 0x80) {
            --cut; // never split a UTF-8 character
        }
        folder.resize(cut);
    }
    return folder;
}

fs::path importStagingDir() {
    return stagingRoot() / std::to_string(static_cast<long>(::getpid()));
}

void removeImportLeftovers() {
    std::vector<fs::path> gone;
    {
        std::lock_guard<std::mutex> lock(tsfsys::mu);
        std::error_code ec;
        // The loop stops quietly at the first error, including a missing staging root. Listing
        // happens while tsfsys::mu is held, and removal happens after the lock is released.
        for (fs::directory_iterator it(stagingRoot(), ec), end; !ec && it != end; it.increment(ec)) {
            if (processIsGone(it->path().filename().string())) {
                gone.push_back(it->path());
            }
        }
    }
    for (const fs::path& folder : gone) {
        std::error_code ec;
        tsfsys::removeAll(folder, ec); // never follows links inside
    }
}

bool storeDocument(TTSProject& project, const Document& doc, const std::atomic<bool>& stop,
                   const std::function<void(double)>& progress, std::string& error) {
    std::vector<ProjectSeg> segs = segmentsOf(doc);
    // For example, 4500 segments make batches ending at 2000, 4000 and 4500, which report progress
    // of about 0.44, 0.89 and 1.0.
    for (size_t start = 0; start < segs.size(); start += kSegmentBatch) {
        if (stop) {
            return false;
        }
        const size_t end = std::min(segs.size(), start + kSegmentBatch);
        // Segments are moved, not copied, into each batch.
        std::vector<ProjectSeg> batch(std::make_move_iterator(segs.begin() + static_cast<long>(start)),
                                      std::make_move_iterator(segs.begin() + static_cast<long>(end)));
        if (!project.db.insertSegsAfter(0, batch, 0, 0)) {
            error = project.db.lastError();
            return false;
        }
        if (progress) {
            progress(static_cast<double>(end) / static_cast<double>(segs.size()));
        }
    }
    return storeFacts(project, doc, error);
}

fs::path buildProject(const Document& doc, const QString& name, const ProjectVoice& voice, float srate,
                      const std::atomic<bool>& stop, const std::function<void(double)>& progress,
                      std::string& error) {
    removeImportLeftovers();
    // The serial keeps two builds in the same process apart: their folders are
    // ".importing/<pid>/1", ".importing/<pid>/2" and so on.
    static std::atomic<int> serial{0};
    const fs::path staging = importStagingDir() / std::to_string(++serial);
    std::error_code ec;
    // Clears anything left at this path before the project is created in it.
    tsfsys::removeAll(staging, ec);
    bool ok = false;
    {
        TTSProject project;
        ok = project.create(staging, q2str(name), voice, srate);
        if (!ok) {
            error = project.lastError();
        } else {
            ok = storeDocument(project, doc, stop, progress, error);
        }
    } // the database is closed before its folder moves
    fs::path published;
    // A stop that arrives after storing still prevents publishing.
    if (ok && !stop) {
        published = publish(staging, name, error);
    }
    if (published.empty()) {
        tsfsys::removeAll(staging, ec);
    }
    // A stopped build returns an empty path with an empty error, which tells the caller it was
    // stopped rather than failed.
    if (stop) {
        error.clear();
    }
    // Leave no empty staging folders (removal fails harmlessly while another build uses them).
    tsfsys::remove(importStagingDir(), ec);
    tsfsys::remove(stagingRoot(), ec);
    return published;
}
