/*
 * Checks the directory helpers against a throwaway home. Each test builds a TempHome, calls the
 * helpers, and then inspects both the returned path and what exists on disk. The data, voices,
 * projects and cache helpers create their folders as a side effect. A voice store named through
 * kVoicesDirVariable is returned untouched. Variables such as XDG_DATA_HOME and XDG_CACHE_HOME
 * steer the results, while the bundle paths are resolved from the executable's folder instead of
 * the home.
 */
#include "common/qt_osdirs.h"
#include "tests/support/temphome.h"
#include "tests/support/testfiles.h"

#include <QCoreApplication>
#include <QStringList>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

TEST(OsDirsTest, VoicesRootCreatesTheWholeChainInOneCall) {
    TempHome home;
    const std::string dataRoot = home.path() + "/.local/share";
    // Asserting absence first lets the final is_directory check prove that voicesRoot itself made
    // every missing level of the chain.
    ASSERT_FALSE(fs::exists(dataRoot));
    EXPECT_EQ(homeDir(), home.path());
    EXPECT_EQ(appDataRoot(), dataRoot);
    EXPECT_EQ(voicesRoot(), dataRoot + "/parlona_text2speech_mac/voices");
    EXPECT_TRUE(fs::is_directory(dataRoot + "/parlona_text2speech_mac/voices"));
}

TEST(OsDirsTest, ANamedVoiceStoreIsUsedAsItIsAndNeverCreated) {
    TempHome home;
    const std::string shared = home.path() + "/shared/voices";
    // The helper reads the variable at call time, so every later call in this test sees the
    // change.
    qputenv(kVoicesDirVariable, QByteArray::fromStdString(shared));
    EXPECT_EQ(voicesRoot(), shared);
    EXPECT_FALSE(fs::exists(shared));
    EXPECT_FALSE(fs::exists(home.path() + "/.local/share/parlona_text2speech_mac"));
    qputenv(kVoicesDirVariable, QByteArray()); // empty: the user's own store again
    EXPECT_EQ(voicesRoot(), home.path() + "/.local/share/parlona_text2speech_mac/voices");
    // Unset so that later tests in the same process get the default store again.
    qunsetenv(kVoicesDirVariable);
}

TEST(OsDirsTest, XdgDataHomeIsHonoured) {
    TempHome home;
    const std::string xdg = home.path() + "/xdg";
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(xdg));
    // The application folder sits directly under XDG_DATA_HOME, which replaces home/.local/share
    // as a whole.
    EXPECT_EQ(appDataDir(), xdg + "/parlona_text2speech_mac");
    EXPECT_TRUE(fs::is_directory(xdg + "/parlona_text2speech_mac"));
}

TEST(OsDirsTest, ProjectsLiveInTheHomeNotUnderAppData) {
    TempHome home;
    EXPECT_EQ(projectsDir(), home.path() + "/parlona_text2speech_projects");
    EXPECT_TRUE(fs::is_directory(home.path() + "/parlona_text2speech_projects"));
    EXPECT_FALSE(
        fs::exists(home.path() + "/.local/share/parlona_text2speech_mac/parlona_text2speech_projects"));
}

TEST(OsDirsTest, ExistingFoldersAreKept) {
    TempHome home;
    const std::string voices = voicesRoot();
    // The marker shows that the second call neither recreated nor emptied the folder, since either
    // would remove it.
    std::ofstream(voices + "/marker").put('x');
    EXPECT_EQ(voicesRoot(), voices);
    EXPECT_TRUE(fs::exists(voices + "/marker"));
}

// A file where the application folder belongs is the user's: it is kept, and the failure is logged.
TEST(OsDirsTest, AFileInTheFoldersPlaceIsKeptAndTheFailureLogged) {
    TempHome home;
    const std::string blocked = appDataRoot() + "/parlona_text2speech_mac";
    fs::create_directories(appDataRoot());
    ASSERT_TRUE(writeFileBytes(blocked, "someone's notes"));
    // Static because the handler below is a captureless lambda turned into a function pointer,
    // which cannot capture locals.
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
            // Only warnings of the common logging category are collected, so messages from Qt
            // itself or from other categories cannot satisfy the check.
            if (type == QtWarningMsg && QByteArray(context.category) == "parlona.common") {
                warnings << message;
            }
        });
    const std::string voices = voicesRoot();
    // The previous handler is restored straight after the one call under test, so later output is
    // logged normally.
    qInstallMessageHandler(previous);
    EXPECT_EQ(voices, blocked + "/voices"); // the path all the same, as callers expect
    EXPECT_EQ(readFileBytes(blocked), "someone's notes");
    ASSERT_FALSE(warnings.isEmpty());
    // The warning must name the blocked path, that is <home>/.local/share followed by the
    // application folder's name.
    EXPECT_TRUE(warnings.front().contains(QString::fromStdString(blocked))) << warnings.front().toStdString();
}

TEST(OsDirsTest, BundleResourcesAreBesideTheExecutable) {
    // No TempHome here: these paths depend only on where the executable lives.
    const std::string exeDir = QCoreApplication::applicationDirPath().toStdString();
    EXPECT_EQ(executableDir(), exeDir);
    // Resources are reached through .. from the executable's folder, as in a macOS app bundle
    // where the binary sits in Contents/MacOS.
    EXPECT_EQ(eSpeakDataPath(), exeDir + "/../Resources/espeak-ng-data");
    EXPECT_EQ(tashkeelModelPath(), exeDir + "/../Resources/libtashkeel_model.ort");
    // The build lays out the bundle's resources, so the phoneme data is really there.
    EXPECT_TRUE(fs::is_directory(eSpeakDataPath()));
}

TEST(OsDirsTest, TempDirFollowsTheEnvironment) {
    TempHome home;
    EXPECT_EQ(sysTempDir(), home.path() + "/tmp");
}

TEST(OsDirsTest, CacheIsPrivateToTheUser) {
    TempHome home;
    const std::string cache = home.path() + "/.cache/parlona_text2speech_mac";
    EXPECT_EQ(cacheDir(), cache);
    // Masking with perms::all drops the special bits, so this demands exactly 0700: rwx for the
    // owner and nothing for group or others.
    EXPECT_EQ(fs::status(cache).permissions() & fs::perms::all, fs::perms::owner_all);

    // A folder made readable to others is closed again; a relative XDG_CACHE_HOME is ignored.
    fs::permissions(cache, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_exec);
    qputenv("XDG_CACHE_HOME", "relative/cache");
    // The relative value falls back to <home>/.cache, and this call also closes the loosened mode
    // back to 0700.
    EXPECT_EQ(cacheDir(), cache);
    EXPECT_EQ(fs::status(cache).permissions() & fs::perms::all, fs::perms::owner_all);

    const std::string xdg = home.path() + "/xdg-cache";
    qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(xdg));
    EXPECT_EQ(cacheDir(), xdg + "/parlona_text2speech_mac");

    // A file in the folder's place is not used as the cache.
    const std::string other = home.path() + "/other";
    fs::create_directories(other);
    std::ofstream(other + "/parlona_text2speech_mac") << "not a folder";
    qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(other));
    // An empty string is the failure result when the path exists but is not a directory.
    EXPECT_EQ(cacheDir(), "");
}
