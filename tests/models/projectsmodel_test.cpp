/*
 * Exercises ProjectsModel's listing and deletion of project folders inside a temporary home,
 * through its item-model adapter and a recorder of message boxes. Each test builds folders on disk
 * with project(), then reads rows by role name or calls removeProject and answers the recorded
 * confirmation box. loadedModel and removeAndAnswer both wait until isLoading clears, so
 * assertions run only after the model's background work has ended. The fixture's temporary home,
 * box recorder and optional QAbstractItemModelTester live for the whole test, and a test that
 * destroys the model early resets the tester first.
 */
#include "models/projectsmodel.h"

#include "common/qt_osdirs.h"
#include "tests/models/modeltestsupport.h"
#include "tests/support/eventloop.h"
#include "tests/support/temphome.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#ifdef __linux__
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include <ctime>

namespace fs = std::filesystem;

namespace {

// Times show in UTC while the test runs.
class UtcZone {
public:
    // Remembers whether TZ was set, and its value, before forcing UTC; tzset makes the C library
    // read TZ again so time conversions follow it at once.
    UtcZone() : old_(qgetenv("TZ")), had_(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", "UTC");
        tzset();
    }
    ~UtcZone() {
        // Puts back the earlier TZ, or removes it when there was none, so later tests see the
        // original zone; tzset applies the change.
        if (had_) {
            qputenv("TZ", old_);
        } else {
            qunsetenv("TZ");
        }
        tzset();
    }

private:
    QByteArray old_;
    bool had_;
};

class ProjectsModelTest : public ::testing::Test {
protected:
    void SetUp() override { installAppTranslation(); }

    // A project folder as the listing sees it: a manifest with a name and a creation time.
    QString project(const std::string& folder, const std::string& name, qint64 created) const {
        const fs::path dir = fs::path(projectsDir()) / folder;
        fs::create_directories(dir / "audio");
        // The manifest is JSON holding project_name and created, in seconds since the epoch; the
        // name is inserted into the text as given.
        writeFileBytes(QString::fromStdString((dir / "manifest").string()),
                       QByteArray("{\"project_name\": \"") + name.c_str() +
                           "\", \"created\": " + QByteArray::number(created) + "}");
        // A nested audio file means a deletion has to remove a tree of entries, not just one empty
        // folder.
        writeFileBytes(QString::fromStdString((dir / "audio" / "seg1.wav").string()), "RIFF");
        // The returned full path is what the path role is compared against.
        return QString::fromStdString(dir.string());
    }

    // The adapter reports no columns, so the tester's checks of the rows beside a removed one cannot hold:
    // tests that remove a row while others remain go without it.
    std::unique_ptr<ProjectsModel> loadedModel(bool withTester = true) {
        auto model = std::make_unique<ProjectsModel>();
        if (withTester) {
            // Fatal mode stops the test at the first consistency violation, and the tester is
            // attached before loading so it also checks the reset the load produces.
            tester = std::make_unique<QAbstractItemModelTester>(
                model->projectsItemModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        }
        // EXPECT rather than ASSERT: a timeout is reported but the model is still handed back.
        EXPECT_TRUE(waitUntil([&]() { return !model->isLoading(); }));
        return model;
    }

    static QString value(ProjectsModel& model, int row, const char* role) {
        QAbstractItemModel* items = model.projectsItemModel();
        // Looks up the role number by its name. An unknown name gives key()'s default of 0, which
        // is the idx role.
        return items->data(items->index(row, 0), items->roleNames().key(role)).toString();
    }

    static QStringList names(ProjectsModel& model) {
        QStringList out;
        for (int row = 0; row < model.projectsItemModel()->rowCount(); ++row) {
            out << value(model, row, "name");
        }
        return out;
    }

    void removeAndAnswer(ProjectsModel& model, int row, MessageBoxContext::Button answer) {
        const int before = boxes.count();
        model.removeProject(row);
        // An ASSERT inside a void helper only returns from the helper; the calling test carries on
        // and reports the failure.
        ASSERT_EQ(boxes.count(), before + 1);
        // Presses the button on the box this call just produced, found by its index in the
        // recorder.
        boxes.press(before, answer);
        EXPECT_TRUE(waitUntil([&]() { return !model.isLoading(); }));
        // Lets signals queued after loading ends be delivered before the caller inspects rows.
        spinFor(10);
    }

    TempHome home;
    MessageBoxRecorder boxes;
    // Declared last, so it is destroyed before the recorder and the temporary home.
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(ProjectsModelTest, ListsProjectsNewestFirstWithTheirRoles) {
    UtcZone utc;
    const QString older = project("old", "Older", 1700000000);
    const QString newer = project("new", "Newer", 1700000100);
    // A plain file, a folder without a manifest and a folder with unparsable JSON must all be left
    // out, leaving two rows.
    writeFileBytes(QString::fromStdString(projectsDir() + "/plain file"), "not a folder");
    fs::create_directories(fs::path(projectsDir()) / "no manifest");
    project("broken", "x", 1);
    writeFileBytes(QString::fromStdString(projectsDir() + "/broken/manifest"), "{not json");

    auto model = std::make_unique<ProjectsModel>();
    QAbstractItemModel* items = model->projectsItemModel();
    QSignalSpy reset(items, &QAbstractItemModel::modelReset);
    EXPECT_TRUE(model->isLoading()); // read on the model's thread, never in the constructor
    ASSERT_TRUE(waitUntil([&]() { return !model->isLoading(); }));

    // The whole load shows up as exactly one reset.
    EXPECT_EQ(reset.count(), 1);
    const QHash<int, QByteArray> roles = items->roleNames();
    EXPECT_EQ(roles, (QHash<int, QByteArray>{{0, "idx"}, {1, "name"}, {2, "created"}, {3, "path"}}));
    ASSERT_EQ(items->rowCount(), 2);
    EXPECT_EQ(names(*model), (QStringList{QStringLiteral("Newer"), QStringLiteral("Older")}));
    // Role 0 is idx and holds the row number.
    EXPECT_EQ(items->data(items->index(1, 0), 0).toInt(), 1);
    // 1700000000 seconds shows as 2023-11-14 22:13:20 only in UTC, which is why UtcZone is in
    // place.
    EXPECT_EQ(value(*model, 1, "created"), QStringLiteral("2023-11-14 22:13:20"));
    EXPECT_EQ(value(*model, 0, "path"), newer);
    EXPECT_EQ(value(*model, 1, "path"), older);
    // Both an out-of-range row and the unknown role 4 give an invalid QVariant.
    EXPECT_FALSE(items->data(items->index(2, 0), 1).isValid());
    EXPECT_FALSE(items->data(items->index(0, 0), 4).isValid());
}

TEST_F(ProjectsModelTest, RemovalAsksFirstAndDeletesOnlyOnYes) {
    const QString path = project("p", "P", 100);
    auto model = loadedModel();
    QSignalSpy removed(model->projectsItemModel(), &QAbstractItemModel::rowsRemoved);

    // Row -1 and row 1 (only row 0 exists) are ignored without asking.
    model->removeProject(-1);
    model->removeProject(1);
    EXPECT_EQ(boxes.count(), 0);

    // Answering No keeps the folder and emits no rowsRemoved.
    removeAndAnswer(*model, 0, MessageBoxContext::No);
    EXPECT_EQ(boxes.message(0), QStringLiteral("Confirm to delete?"));
    EXPECT_EQ(boxes.icon(0), int(MessageBoxContext::Question));
    EXPECT_EQ(boxes.request(0).value(QStringLiteral("buttonNames")).toList(),
              (QVariantList{QStringLiteral("Yes"), QStringLiteral("No")}));
    EXPECT_TRUE(fs::exists(path.toStdString()));
    EXPECT_EQ(removed.count(), 0);

    removeAndAnswer(*model, 0, MessageBoxContext::Yes);
    EXPECT_FALSE(fs::exists(path.toStdString()));
    ASSERT_EQ(removed.count(), 1);
    // rowsRemoved carries (parent, first, last); argument 1 is the first removed row.
    EXPECT_EQ(removed.at(0).at(1).toInt(), 0);
    EXPECT_EQ(model->projectsItemModel()->rowCount(), 0);
    // A deletion that works adds no further box.
    EXPECT_EQ(boxes.count(), 2);
}

TEST_F(ProjectsModelTest, AnAnswerRemovesTheProjectItWasAskedAboutEvenAfterRowsMoved) {
    project("a", "A", 300);
    project("b", "B", 200);
    project("c", "C", 100);
    auto model = loadedModel(false);
    QSignalSpy changed(model->projectsItemModel(), &QAbstractItemModel::dataChanged);

    model->removeProject(1); // B
    model->removeProject(0); // A
    model->removeProject(1); // B again, from a second menu
    ASSERT_EQ(boxes.count(), 3);
    // Box 1 was about A at row 0. Removing it moves B and C from rows 1 and 2 up to rows 0 and 1,
    // hence a single dataChanged over rows 0 to 1.
    boxes.press(1, MessageBoxContext::Yes);
    ASSERT_TRUE(waitUntil([&]() { return !model->isLoading(); }));
    // Rows below a removed one have a new idx, which their delegates must read again.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 0);
    EXPECT_EQ(changed.at(0).at(1).toModelIndex().row(), 1);
    EXPECT_EQ(value(*model, 1, "idx"), QStringLiteral("1"));
    // Box 0 was asked about B at row 1, yet it removes B now at row 0. Box 2, also about B, finds
    // B already gone.
    boxes.press(0, MessageBoxContext::Yes);
    boxes.press(2, MessageBoxContext::Yes);
    ASSERT_TRUE(waitUntil([&]() { return !model->isLoading(); }));
    spinFor(10);

    EXPECT_EQ(names(*model), QStringList{QStringLiteral("C")});
    EXPECT_TRUE(fs::exists(fs::path(projectsDir()) / "c"));
    EXPECT_EQ(boxes.count(), 3); // no error for the second answer about B
}

TEST_F(ProjectsModelTest, AFolderAlreadyGoneJustLosesItsRow) {
    const QString path = project("p", "P", 100);
    auto model = loadedModel();
    // The folder disappears outside the model before the answer, so Yes only drops the row and
    // shows no error.
    fs::remove_all(path.toStdString());
    removeAndAnswer(*model, 0, MessageBoxContext::Yes);
    EXPECT_EQ(model->projectsItemModel()->rowCount(), 0);
    EXPECT_EQ(boxes.count(), 1);
}

TEST_F(ProjectsModelTest, RemovalNeverFollowsSymbolicLinks) {
    const fs::path outside = fs::path(home.path()) / "outside";
    fs::create_directories(outside / "kept");
    writeFileBytes(QString::fromStdString((outside / "kept" / "keep.wav").string()), "RIFF");
    const QString inner = project("with link", "With link", 200);
    // A link inside the project's audio folder points to a folder outside the projects directory.
    fs::create_directory_symlink(outside / "kept", fs::path(inner.toStdString()) / "audio" / "linked");
    // A project that is itself a link to a folder elsewhere.
    const fs::path target = fs::path(home.path()) / "elsewhere";
    fs::create_directories(target);
    writeFileBytes(QString::fromStdString((target / "manifest").string()),
                   "{\"project_name\": \"Linked\", \"created\": 100}");
    fs::create_directory_symlink(target, fs::path(projectsDir()) / "linked project");

    auto model = loadedModel(false);
    // Newest first: "With link" (created 200) comes before "Linked" (created 100).
    ASSERT_EQ(names(*model), (QStringList{QStringLiteral("With link"), QStringLiteral("Linked")}));
    // Row 1 is removed first so that row 0 still names the same project afterwards.
    removeAndAnswer(*model, 1, MessageBoxContext::Yes);
    removeAndAnswer(*model, 0, MessageBoxContext::Yes);

    EXPECT_EQ(model->projectsItemModel()->rowCount(), 0);
    EXPECT_FALSE(fs::exists(inner.toStdString()));
    // symlink_status checks the link entry itself, since its target is expected to survive.
    EXPECT_FALSE(fs::exists(fs::symlink_status(fs::path(projectsDir()) / "linked project")));
    EXPECT_TRUE(fs::exists(outside / "kept" / "keep.wav"));
    EXPECT_TRUE(fs::exists(target / "manifest"));
}

#ifdef __linux__
// Makes a file that even the superuser cannot delete, for as long as the object lives.
class UndeletableFile {
public:
    // Without root, taking the owner's write bit off the parent folder stops entries in it from
    // being unlinked. Root is not held back by permission bits, so it uses the immutable flag
    // instead.
    explicit UndeletableFile(const std::string& path) : path_(path) {
        writeFileBytes(QString::fromStdString(path), "x");
        if (getuid() != 0) {
            dir_ = fs::path(path).parent_path();
            fs::permissions(dir_, fs::perms::owner_write, fs::perm_options::remove);
            ok_ = true;
        } else {
            // Setting the flag can fail on file systems without it or without the needed
            // privilege; ok() then reports false and the test skips.
            ok_ = setImmutable(true);
        }
    }
    ~UndeletableFile() {
        // Gives back write access, or clears the flag, so the temporary home can be removed
        // afterwards.
        if (!dir_.empty()) {
            fs::permissions(dir_, fs::perms::owner_write, fs::perm_options::add);
        } else if (ok_) {
            setImmutable(false);
        }
    }
    bool ok() const { return ok_; }

private:
    bool setImmutable(bool on) const {
        const int fd = ::open(path_.c_str(), O_RDONLY);
        if (fd < 0) {
            return false;
        }
        int flags = 0;
        // Reads the current flags first so that only FS_IMMUTABLE_FL changes; the set is tried
        // only if that read worked.
        bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return done;
    }

    std::string path_;
    fs::path dir_;
    bool ok_ = false;
};

TEST_F(ProjectsModelTest, AFailedDeletionShowsTheReasonAndKeepsTheRow) {
    // The angle brackets in the name check that the error message escapes it as HTML entities.
    const QString path = project("stuck", "Stuck <1>", 100);
    UndeletableFile stuck((fs::path(path.toStdString()) / "audio" / "locked.wav").string());
    if (!stuck.ok()) {
        GTEST_SKIP() << "this file system cannot make an undeletable file";
    }
    auto model = loadedModel();
    removeAndAnswer(*model, 0, MessageBoxContext::Yes);

    ASSERT_EQ(boxes.count(), 2);
    EXPECT_EQ(boxes.icon(1), int(MessageBoxContext::Error));
    // The reason text follows the mechanism in use: an immutable file as root, a write-protected
    // folder otherwise.
    const QString reason =
        getuid() == 0 ? QStringLiteral("Operation not permitted") : QStringLiteral("Permission denied");
    EXPECT_EQ(boxes.message(1),
              QStringLiteral("The project “Stuck &lt;1&gt;” could not be deleted: ") + reason);
    EXPECT_EQ(names(*model), QStringList{QStringLiteral("Stuck <1>")});
}
#endif

TEST_F(ProjectsModelTest, AnAnswerAfterTheModelIsGoneDoesNothing) {
    const QString path = project("p", "P", 100);
    auto model = loadedModel();
    model->removeProject(0);
    ASSERT_EQ(boxes.count(), 1);
    // The tester holds the model's item model, so it goes before the model does.
    tester.reset();
    model.reset();
    // An answer arriving after the model is destroyed must leave the folder in place.
    boxes.press(0, MessageBoxContext::Yes);
    spinFor(20);
    EXPECT_TRUE(fs::exists(path.toStdString()));
}

TEST_F(ProjectsModelTest, CloseWaitsForARunningDeletionAndEmitsOnce) {
    const QString path = project("p", "P", 100);
    auto model = loadedModel();
    QSignalSpy closed(model.get(), &ProjectsModel::toClose);
    model->removeProject(0);
    boxes.press(0, MessageBoxContext::Yes);
    // Two closes while a deletion runs: toClose waits for the deletion to end and is emitted once.
    model->close();
    model->close();
    EXPECT_TRUE(model->isLoading());
    EXPECT_EQ(closed.count(), 0);
    ASSERT_TRUE(waitUntil([&]() { return closed.count() > 0; }));
    // Extra event-loop time gives a second emission a chance to show up.
    spinFor(20);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(model->isLoading());
    EXPECT_FALSE(fs::exists(path.toStdString()));
    EXPECT_EQ(model->projectsItemModel()->rowCount(), 0);
}

} // namespace
