/*
 * Tests for buildProject, which turns a Document and a voice into a project directory under
 * projectsDir(), run against a temporary home set up by TempHome. The first test builds the same
 * book twice and checks how the name clash is resolved, then opens the result with TTSProject to
 * read back its segments, info keys and cover file. The second test checks that a stop flag that
 * is already set leaves no project behind, and that removeImportLeftovers clears staging
 * directories belonging to processes that are gone.
 */
#include "project/projectbuild.h"

#include "common/qt_osdirs.h"
#include "project/ttsproject.h"
#include "tests/support/temphome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

Document book() {
    Document doc;
    doc.title = QStringLiteral("Le Livre");
    doc.language = QStringLiteral("fr");
    // The length is given explicitly as nine bytes, so the copied cover.png must be exactly 9
    // bytes long.
    doc.cover = QByteArray("\x89PNG fake", 9);
    doc.coverSuffix = QStringLiteral("png");
    // The untitled first chapter gives one segment and "Un" gives two, so the project holds three
    // segments and only the titled chapter's first one is marked as a chapter start.
    doc.chapters.push_back({QString(), {QStringLiteral("Préface.")}});
    doc.chapters.push_back({QStringLiteral("Un"), {QStringLiteral("Un"), QStringLiteral("Texte.")}});
    return doc;
}

ProjectVoice voice() {
    ProjectVoice v;
    v.uid = "build-voice";
    return v;
}

std::set<std::string> entries(const fs::path& dir) {
    std::set<std::string> names;
    std::error_code ec;
    // The error_code overload makes a missing directory give an empty set instead of throwing.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        names.insert(it->path().filename().string());
    }
    return names;
}

TEST(ProjectBuildTest, ABookIsPublishedWholeUnderAFreeName) {
    TempHome home;
    std::atomic<bool> stop{false};
    std::string error;
    const fs::path first = buildProject(book(), QStringLiteral("livre.epub"), voice(), 1.0f, stop, {}, error);
    // The same file name a second time must not overwrite the first build: it is published as
    // "livre(1).epub".
    const fs::path second =
        buildProject(book(), QStringLiteral("livre.epub"), voice(), 1.0f, stop, {}, error);
    ASSERT_FALSE(first.empty()) << error;
    ASSERT_FALSE(second.empty()) << error;
    EXPECT_EQ(entries(projectsDir()), (std::set<std::string>{"livre.epub", "livre(1).epub"}));
    TTSProject project;
    ASSERT_TRUE(project.open(second));
    std::vector<ProjectSeg> segs;
    project.db.segs([&](const ProjectSeg& s) { segs.push_back(s); });
    ASSERT_EQ(segs.size(), 3u);
    EXPECT_FALSE(segs[0].chapter);
    EXPECT_TRUE(segs[1].chapter);
    EXPECT_EQ(segs[1].chapterTitle, "Un");
    std::string value;
    EXPECT_TRUE(project.db.info(kInfoBookCover, value));
    EXPECT_EQ(value, "cover.png");
    bool found = true;
    EXPECT_TRUE(project.db.info(kInfoBookAuthor, value, &found));
    EXPECT_FALSE(found); // an unknown fact is not stored
    EXPECT_EQ(fs::file_size(second / "cover.png"), 9u);
}

TEST(ProjectBuildTest, AStoppedBuildLeavesNothingAndLeftoversOfGoneProcessesGo) {
    TempHome home;
    // The stop flag is set before the call, so the build gives an empty path, clears error (it
    // starts as "unchanged") and creates nothing.
    std::atomic<bool> stop{true};
    std::string error = "unchanged";
    EXPECT_TRUE(buildProject(book(), QStringLiteral("stopped.txt"), voice(), 1.0f, stop, {}, error).empty());
    EXPECT_TRUE(error.empty());
    EXPECT_TRUE(entries(projectsDir()).empty());

    // A dead process's build (a pid far beyond any running one), ours and a foreign name.
    const fs::path staging = importStagingDir().parent_path();
    fs::create_directories(staging / "999999999" / "1");
    fs::create_directories(importStagingDir() / "7");
    fs::create_directories(staging / std::to_string(getppid()) / "1");
    removeImportLeftovers();
    // The directory of the dead pid is removed, while this process's directory and its parent's
    // survive.
    EXPECT_EQ(entries(staging), (std::set<std::string>{std::to_string(getpid()), std::to_string(getppid())}));
}

} // namespace
