#pragma once
// What the voice selector model tests stand on: generated voices served by the real catalogue server
// (tests/support/catalogueserver.h), plus watchers for list models and message boxes.

#include "models/voiceselectormodel.h"
#include "tests/support/catalogueserver.h"
#include "tests/support/temphome.h"
#include "tests/support/testvoices.h"

#include <QAbstractItemModel>
#include <QAbstractItemModelTester>
#include <QObject>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Follows a list model's announcements; a row count that changed without one is counted.
class RowCountWatch : public QObject {
public:
    explicit RowCountWatch(QAbstractItemModel* model);
    // Compares the model's row count with what was announced; true when they agree.
    bool check();
    int mismatches() const { return mismatches_; }
    int resets() const { return resets_; }

private:
    QAbstractItemModel* model_;
    int expected_;
    int mismatches_ = 0;
    int resets_ = 0;
};

// QAbstractItemModelTester over a list adapter; what it finds fails the test when the check ends. The adapter
// reports no columns while its indexes use column 0 (QML views only read rows), and it announces
// insertions and removals after the owner changed its rows; the tester's checks of those two are
// left out (RowCountWatch follows the counts instead).
class ListModelCheck {
public:
    explicit ListModelCheck(QAbstractItemModel* model);
    ~ListModelCheck(); // fails the running test when the tester found faults
    ListModelCheck(const ListModelCheck&) = delete;
    ListModelCheck& operator=(const ListModelCheck&) = delete;
    // What the tester found, one line per fault.
    QStringList faults() const;

private:
    std::unique_ptr<QAbstractItemModelTester> tester_;
};

// Records the message box requests of MessageBoxContext::global() and answers them.
class MessageBoxes : public QObject {
public:
    MessageBoxes();
    int count() const { return static_cast<int>(requests_.size()); }
    QString message(int i) const;
    // Presses button b (in the order of the request's buttons) of request i.
    void press(int i, int b);

private:
    std::vector<QVariantMap> requests_;
};

// A fresh home, a catalogue when a test asks for one, and the model under test.
class VoiceSelectorTest : public testing::Test {
protected:
    void SetUp() override;
    // Starts the catalogue of standardCatalogue() (or the given voices) below the home folder.
    void startCatalogue(const std::vector<CatalogueEntry>& voices = standardCatalogue());
    // Installs generated voices straight into the voice store; each descriptor gets its own age.
    void installLocal(const std::vector<TestVoiceSpec>& voices);
    // Waits until every busy flag of the model is down.
    bool waitIdle(int timeoutMs = 15000);
    // A column of a list model, row by row.
    std::vector<QVariant> column(QAbstractItemModel* list, const char* role) const;
    std::vector<int> shownSeqs() const;
    std::vector<std::string> localNames() const;

    TempHome home;
    std::unique_ptr<CatalogueServer> catalogue;
    std::unique_ptr<VoiceSelectorModel> model;
};
