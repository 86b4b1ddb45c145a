/*
 * Tests saveFile, which writes a whole byte string to a path and on failure sets the error string
 * to the system's message. The fixture gives each test a fresh QTemporaryDir. entries() lists
 * everything in it, so a test can prove that only the target is left after both success and
 * failure.
 */
#include "common/savefile.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/testfiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

namespace {

class SaveFileTest : public ::testing::Test {
protected:
    // Paths are built inside the temporary folder, which QTemporaryDir removes along with the
    // fixture.
    std::string path(const char* name) const { return dir.filePath(QString::fromLatin1(name)).toStdString(); }
    QStringList entries() const {
        // NoDotAndDotDot keeps . and .. out while AllEntries includes hidden files, so a one-entry
        // list means no temporary remains.
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(SaveFileTest, ReplacesTheFileAndLeavesNoTemporary) {
    std::string error;
    ASSERT_TRUE(saveFile(path("manifest"), "first", error)) << error;
    ASSERT_TRUE(saveFile(path("manifest"), "second", error)) << error;
    EXPECT_EQ(readFileBytes(path("manifest")), "second");
    EXPECT_EQ(entries(), QStringList{QStringLiteral("manifest")});
}

// The last bytes only reach the disk at flush or close; a full disk there must not pass for success.
TEST_F(SaveFileTest, AFullDiskKeepsThePreviousFileAndLeavesNoTemporary) {
    std::string error;
    ASSERT_TRUE(saveFile(path("manifest"), "previous", error)) << error;
    {
        // Writing 1000 bytes under a 100-byte cap must fail; the expected text below is the
        // system's message for EFBIG.
        const FileSizeLimit limit(100);
        EXPECT_FALSE(saveFile(path("manifest"), std::string(1000, 'x'), error));
    }
    EXPECT_EQ(error, "File too large");
    EXPECT_EQ(readFileBytes(path("manifest")), "previous");
    EXPECT_EQ(entries(), QStringList{QStringLiteral("manifest")});
}

TEST_F(SaveFileTest, AMissingFolderIsReported) {
    std::string error;
    EXPECT_FALSE(saveFile(path("missing/manifest"), "x", error));
    EXPECT_EQ(error, "No such file or directory");
}

// Renaming a temporary over a device or pipe would replace it with a plain file.
TEST_F(SaveFileTest, APipeIsWrittenInPlace) {
    const std::string fifo = path("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    // Opening a FIFO for writing blocks until a reader opens it, so the reader starts on its own
    // thread before saveFile is called.
    std::thread reader([&] { received = readFileBytes(fifo); });
    std::string error;
    EXPECT_TRUE(saveFile(fifo, "through the pipe", error)) << error;
    reader.join();
    EXPECT_EQ(received, "through the pipe");
    struct stat st {};
    ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
    // Had saveFile renamed a temporary over the pipe, this path would now be a regular file.
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}
