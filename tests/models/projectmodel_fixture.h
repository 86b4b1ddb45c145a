#pragma once
// The editor model over a real project: a temporary home with two generated voices (A: 16 kHz, one
// speaker; B: 22050 Hz, three speakers of which 0 and 1 are installed), a project database made with
// the product's own storage, the real worker executable and SDL's silent audio driver. Message boxes
// are captured and can be answered.

#include "models/projectmodel.h"
#include "tests/support/temphome.h"

#include <QVariantMap>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class ProjectModelTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new project with default voice A at the given speed and one segment per text; its folder.
    std::string makeProject(const std::vector<std::string>& texts, float speed = 1.0f);
    // Installs voice `uid` whose model file is not a model: every conversion with it fails. False (with
    // a test failure) when it cannot be made.
    bool makeBrokenVoice(const std::string& uid, LocalVoice& voice);
    // A model on the folder, opened; false when opening did not succeed.
    bool openModel(const std::string& folder);
    // close(), then waits for closeTodo and deletes the model; false when closeTodo never came.
    bool closeModel();

    int rows() const;
    QVariant row(int r, const char* role) const;
    int rowId(int r) const { return row(r, "segid").toInt(); }
    QString rowText(int r) const { return row(r, "segtext").toString(); }

    // What the database holds now, read through a connection of its own.
    std::vector<ProjectSeg> stored() const;
    ProjectSeg storedSeg(int segId) const;
    // Runs SQL on the project database; SQLite's message on failure.
    std::string sql(const std::string& statement) const;
    std::string segWav(int segId) const;

    // Waits until no conversion, store or join is under way (and the 500 ms edit delay has passed).
    bool waitQuiet(int timeoutMs = 60000);
    // Presses button `index` of message box `box`.
    void press(int box, int index);
    QString boxText(int box) const { return boxes_.at(static_cast<size_t>(box)).value("msg").toString(); }

    TempHome home_;
    LocalVoice voiceA_;
    LocalVoice voiceB0_;
    LocalVoice voiceB1_;
    std::string folder_;
    std::unique_ptr<ProjectModel> model_;
    std::vector<QVariantMap> boxes_;
    bool warm_ = false; // whether opened models warm a worker
};

// Holds the write lock of a project database from a connection of its own, as another program would:
// every store of the model fails while it lives.
class DatabaseLock {
public:
    explicit DatabaseLock(const std::string& folder);
    ~DatabaseLock();
    bool held() const { return held_; }

private:
    struct sqlite3* db_ = nullptr;
    bool held_ = false;
};

// Whole-file bytes ("" when unreadable).
std::string fileBytes(const std::string& path);
