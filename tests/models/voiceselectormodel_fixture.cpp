/*
 * Test support for the voice selector model. RowCountWatch compares a list model's row count with
 * what its signals announced. ListModelCheck runs QAbstractItemModelTester in warning mode and
 * collects its FAIL lines through a process-wide message handler. MessageBoxes records
 * MessageBoxContext requests and can press their buttons. VoiceSelectorTest builds a fresh model
 * per test and offers helpers to wait and to read columns. The handler state lives in file-level
 * variables, so only one ListModelCheck may be alive at a time.
 */
#include "tests/models/voiceselectormodel_fixture.h"

#include "common/messageboxcontext.h"
#include "common/myitemmodel.h"
#include "common/qt_osdirs.h"
#include "tests/support/eventloop.h"

#include <chrono>
#include <filesystem>

namespace fs = std::filesystem;

// The baseline is the row count at construction; each announcement then moves it.
RowCountWatch::RowCountWatch(QAbstractItemModel* model) : model_(model), expected_(model->rowCount()) {
    // A reset announces a whole new content, so its row count becomes the baseline without a
    // check.
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        expected_ = model_->rowCount();
        ++resets_;
    });
    connect(model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
        // Rows first..last inclusive: rows 2 to 4 make 4 - 2 + 1 = 3 rows.
        expected_ += last - first + 1;
        check();
    });
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex&, int first, int last) {
        expected_ -= last - first + 1;
        check();
    });
    // dataChanged changes no count, so a mismatch seen here means the rows changed without an
    // insert or remove announcement.
    connect(model, &QAbstractItemModel::dataChanged, this, [this] { check(); });
}

bool RowCountWatch::check() {
    if (model_->rowCount() == expected_) {
        return true;
    }
    ++mismatches_;
    // The baseline resyncs after a mismatch, so one silent change counts once instead of on every
    // later check.
    expected_ = model_->rowCount();
    return false;
}

namespace {

// Null while no ListModelCheck is alive; the handler then passes every message on.
QStringList* testerFaults = nullptr;
QtMessageHandler previousHandler = nullptr;

void recordTesterFault(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // In warning mode the tester reports through messages that start with "FAIL!". These are never
    // forwarded; the two known ones the header explains are dropped, and the rest are kept.
    if (testerFaults && message.startsWith(QStringLiteral("FAIL!"))) {
        if (!message.contains(QStringLiteral("column() < columnCount")) &&
            !message.contains(QStringLiteral("c.oldSize"))) {
            testerFaults->append(message);
        }
        return;
    }
    // Any other message goes to the handler that was installed before.
    previousHandler(type, context, message);
}

} // namespace

ListModelCheck::ListModelCheck(QAbstractItemModel* model) {
    // One list is shared by every check and cleared on construction, so faults from an earlier
    // check do not carry over.
    static QStringList faults;
    faults.clear();
    testerFaults = &faults;
    // The handler is installed before the tester exists, so any report the tester makes, including
    // during its construction, is caught.
    previousHandler = qInstallMessageHandler(recordTesterFault);
    tester_ = std::make_unique<QAbstractItemModelTester>(
        model, QAbstractItemModelTester::FailureReportingMode::Warning);
}

ListModelCheck::~ListModelCheck() {
    // The tester goes first, so it cannot add faults after they are read or after the handler is
    // restored.
    tester_.reset();
    EXPECT_TRUE(faults().isEmpty()) << faults().join(QLatin1Char('\n')).toStdString();
    qInstallMessageHandler(previousHandler);
    testerFaults = nullptr;
}

QStringList ListModelCheck::faults() const {
    return testerFaults ? *testerFaults : QStringList();
}

MessageBoxes::MessageBoxes() {
    // With this as the context object, recording stops once MessageBoxes is destroyed.
    connect(MessageBoxContext::global(), &MessageBoxContext::msgbox, this,
            [this](const QVariantMap& request) { requests_.push_back(request); });
}

QString MessageBoxes::message(int i) const {
    return requests_.at(static_cast<size_t>(i)).value(QStringLiteral("msg")).toString();
}

void MessageBoxes::press(int i, int b) {
    // "cbs" holds one callback per button, in button order; button b's callback is handed back to
    // the context as a press would.
    const QVariantList cbs = requests_.at(static_cast<size_t>(i)).value(QStringLiteral("cbs")).toList();
    MessageBoxContext::global()->callBack(cbs.at(b));
}

void VoiceSelectorTest::SetUp() {
    model = std::make_unique<VoiceSelectorModel>();
}

void VoiceSelectorTest::startCatalogue(const std::vector<CatalogueEntry>& voices) {
    catalogue = std::make_unique<CatalogueServer>();
    std::string err;
    ASSERT_TRUE(catalogue->start(home.path() + "/catalogue", voices, err)) << err;
}

void VoiceSelectorTest::installLocal(const std::vector<TestVoiceSpec>& voices) {
    // The first voice is the oldest: with three voices their descriptors are 3, 2 and 1 minutes
    // old, so a newest-first list shows the last one first.
    const auto now = fs::file_time_type::clock::now();
    int age = static_cast<int>(voices.size());
    for (const TestVoiceSpec& spec : voices) {
        std::string err;
        ASSERT_TRUE(makeTestVoice(voicesRoot(), spec, err)) << err;
        for (const auto& descriptor :
             fs::directory_iterator(fs::path(voicesRoot()) / spec.uid / "speakers")) {
            fs::last_write_time(descriptor.path(), now - std::chrono::minutes(age));
        }
        --age;
    }
}

bool VoiceSelectorTest::waitIdle(int timeoutMs) {
    return waitUntil(
        [this] {
            // Idle means all five flags are down, including isClosing.
            return !model->isLoadingServerLangs() && !model->isLoadingServerVoices() &&
                   !model->isInstallingVoice() && !model->isLoadingLocalVoices() && !model->isClosing();
        },
        timeoutMs);
}

std::vector<QVariant> VoiceSelectorTest::column(QAbstractItemModel* list, const char* role) const {
    // An unknown role name gives -1, and every value read then comes back invalid.
    const int roleNumber = list->roleNames().key(QByteArray(role), -1);
    std::vector<QVariant> values;
    for (int row = 0; row < list->rowCount(); ++row) {
        values.push_back(list->data(list->index(row, 0), roleNumber));
    }
    return values;
}

std::vector<int> VoiceSelectorTest::shownSeqs() const {
    std::vector<int> seqs;
    for (const QVariant& v : column(model->serverVoicesModel(), "voice")) {
        seqs.push_back(v.value<ServerVoice>().seq);
    }
    return seqs;
}

std::vector<std::string> VoiceSelectorTest::localNames() const {
    std::vector<std::string> names;
    for (const QVariant& v : column(model->localVoicesModel(), "name")) {
        names.push_back(v.toString().toStdString());
    }
    return names;
}
