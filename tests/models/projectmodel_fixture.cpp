/*
 * Provides the shared fixture for the editor-model tests. SetUp installs the English translation
 * once, generates voice A and a three-speaker voice B, looks up the local voice records used by
 * tests, and records every message box request in boxes_. Tests then build a project database,
 * open a model on it and wait, and inspect rows, stored segments and SQL through connections of
 * their own. TearDown cuts the model's and its list's connections before closing, then drops the
 * message box connection that SetUp made.
 */
#include "tests/models/projectmodel_fixture.h"

#include "common/messageboxcontext.h"
#include "common/qt_osdirs.h"
#include "models/projectfolders.h"
#include "models/projectmodelbackend.h"
#include "project/ttsproject.h"
#include "tests/support/eventloop.h"
#include "tests/support/testvoices.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QSignalSpy>
#include <QTranslator>

#include <sqlite3.h>

#include <fstream>
#include <sstream>

namespace {

// Holds the connection SetUp makes so TearDown can remove it; the capturing lambda holds that
// test's this, so it must not outlive the test.
QMetaObject::Connection boxConnection;

void installTranslation() {
    // Static, so the translator is created and installed once per process; parented to the
    // application so it lives as long as the application.
    static QTranslator* translator = nullptr;
    if (!translator) {
        translator = new QTranslator(QCoreApplication::instance());
        ASSERT_TRUE(translator->load(QStringLiteral(":/translators/text2speech_en_US.qm")));
        QCoreApplication::installTranslator(translator);
    }
}

} // namespace

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    // Copies the whole stream buffer; an unopened file yields an empty string.
    out << in.rdbuf();
    return out.str();
}

DatabaseLock::DatabaseLock(const std::string& folder) {
    // held_ is true only when both the open and BEGIN EXCLUSIVE succeed; the open transaction
    // keeps every other connection from writing.
    held_ = sqlite3_open((folder + "/ttsdata").c_str(), &db_) == SQLITE_OK &&
            sqlite3_exec(db_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
}

DatabaseLock::~DatabaseLock() {
    // Committing ends the exclusive transaction, releasing the lock before the connection closes.
    sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
}

void ProjectModelTest::SetUp() {
    installTranslation();
    std::string err;
    TestVoiceSpec a;
    a.uid = "voice-a";
    a.name = "Alpha";
    a.native = "English";
    a.sampleRate = 16000;
    ASSERT_TRUE(makeTestVoice(voicesRoot(), a, err)) << err;
    TestVoiceSpec b;
    b.uid = "voice-b";
    b.name = "Beta";
    b.speakers = 3;
    b.installed = {0, 1};
    ASSERT_TRUE(makeTestVoice(voicesRoot(), b, err)) << err;
    ASSERT_TRUE(findLocalVoice("voice-a", 0, voiceA_));
    ASSERT_TRUE(findLocalVoice("voice-b", 0, voiceB0_));
    ASSERT_TRUE(findLocalVoice("voice-b", 1, voiceB1_));
    // Requests are appended in arrival order, so box indexes given to press and boxText count from
    // 0 within each test.
    boxConnection = QObject::connect(MessageBoxContext::global(), &MessageBoxContext::msgbox,
                                     [this](const QVariantMap& request) { boxes_.push_back(request); });
}

void ProjectModelTest::TearDown() {
    if (model_) {
        // A test that stopped early leaves connections to its own locals.
        QObject::disconnect(model_.get(), nullptr, nullptr, nullptr);
        QObject::disconnect(model_->segsItemModel(), nullptr, nullptr, nullptr);
        EXPECT_TRUE(closeModel());
    }
    QObject::disconnect(boxConnection);
}

bool ProjectModelTest::makeBrokenVoice(const std::string& uid, LocalVoice& voice) {
    TestVoiceSpec spec;
    spec.uid = uid;
    std::string err;
    if (!makeTestVoice(voicesRoot(), spec, err) || !findLocalVoice(uid, 0, voice)) {
        ADD_FAILURE() << "cannot make voice " << uid << ": " << err;
        return false;
    }
    // The voice is made and found first, then its model file is overwritten, so it is listed as
    // installed but cannot convert.
    std::ofstream(voice.modelPath, std::ios::trunc) << "not a model";
    return true;
}

std::string ProjectModelTest::makeProject(const std::vector<std::string>& texts, float speed) {
    const std::filesystem::path folder = std::filesystem::path(projectsDir()) / "project";
    TTSProject project;
    EXPECT_TRUE(project.create(folder, "Project", projectVoiceFrom(voiceA_), speed)) << project.lastError();
    std::vector<ProjectSeg> segs;
    for (const std::string& text : texts) {
        ProjectSeg seg;
        seg.text = text;
        segs.push_back(seg);
    }
    EXPECT_TRUE(project.db.insertSegsAfter(0, segs, 0, 0)) << project.db.lastError();
    // stored, storedSeg, sql and segWav all build their paths from folder_.
    folder_ = folder.string();
    return folder_;
}

bool ProjectModelTest::openModel(const std::string& folder) {
    model_ = std::make_unique<ProjectModel>();
    model_->setWorkerProgram(QStringLiteral(PARLONA_EXECUTABLE));
    // Tests count the workers they start; the warm worker has a test of its own.
    model_->setWarmWorker(warm_);
    model_->open(QString::fromStdString(folder));
    // open works asynchronously; waits up to 10 s for opening to end, then reports whether it
    // succeeded.
    waitUntil([this]() { return !model_->isOpening(); }, 10000);
    return model_->isOpened();
}

bool ProjectModelTest::closeModel() {
    // The spy exists before close() so a closeTodo emitted during close() is still counted.
    QSignalSpy closed(model_.get(), &ProjectModel::closeTodo);
    model_->close();
    const bool ok = waitUntil([&closed]() { return closed.count() > 0; }, 30000);
    // Reset even on timeout, so TearDown does not try to close this model again.
    model_.reset();
    return ok;
}

int ProjectModelTest::rows() const {
    return model_->segsItemModel()->rowCount();
}

QVariant ProjectModelTest::row(int r, const char* role) const {
    QAbstractItemModel* list = model_->segsItemModel();
    // The role is looked up by its name; an unknown name gives -1.
    const int roleNumber = list->roleNames().key(role, -1);
    return list->data(list->index(r, 0), roleNumber);
}

std::vector<ProjectSeg> ProjectModelTest::stored() const {
    ProjectDb db;
    std::vector<ProjectSeg> segs;
    EXPECT_TRUE(db.open(folder_ + "/ttsdata"));
    db.segs([&segs](const ProjectSeg& seg) { segs.push_back(seg); });
    return segs;
}

ProjectSeg ProjectModelTest::storedSeg(int segId) const {
    for (const ProjectSeg& seg : stored()) {
        if (seg.id == segId) {
            return seg;
        }
    }
    return ProjectSeg();
}

std::string ProjectModelTest::sql(const std::string& statement) const {
    sqlite3* db = nullptr;
    std::string message;
    if (sqlite3_open((folder_ + "/ttsdata").c_str(), &db) != SQLITE_OK) {
        // sqlite3_open may still set db on failure, which lets sqlite3_errmsg read the reason.
        message = sqlite3_errmsg(db);
    } else {
        char* error = nullptr;
        if (sqlite3_exec(db, statement.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            // An empty string means success, which is why tests compare the result with "".
            message = error ? error : "failed";
        }
        sqlite3_free(error);
    }
    sqlite3_close(db);
    return message;
}

std::string ProjectModelTest::segWav(int segId) const {
    return folder_ + "/audio/seg" + std::to_string(segId) + ".wav";
}

bool ProjectModelTest::waitQuiet(int timeoutMs) {
    // Spinning 600 ms first lets the 500 ms edit delay pass, so an edit still waiting to start
    // converting is not missed.
    spinFor(600);
    return waitUntil([this]() { return !model_->isConverting() && !model_->isLoading(); }, timeoutMs);
}

void ProjectModelTest::press(int box, int index) {
    // A box's "cbs" entry lists one callback per button; index picks which one is called back.
    const QVariantList cbs = boxes_.at(static_cast<size_t>(box)).value("cbs").toList();
    MessageBoxContext::global()->callBack(cbs.at(index));
}
