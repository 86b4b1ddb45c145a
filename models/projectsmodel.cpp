/*
 * Lists the saved projects for a QML view through MyItemModel, whose callbacks read rows_
 * directly. Reading the list and deleting a folder run on worker_, and their results are posted
 * back to guiThread_, which is the only place rows_ changes. work_ counts the running jobs and,
 * once closing, turns new requests away. A removal is confirmed by a question box and keyed by the
 * project's path. removing_ blocks a second removal of the same path while the first one runs.
 */
#include "models/projectsmodel.h"

#include "common/messageboxcontext.h"
#include "common/myitemmodel.h"
#include "common/q2str.h"
#include "models/projectfolders.h"
#include "project/ttsproject.h"

#include <QDateTime>
#include <QPointer>

#include <cstdint>
#include <memory>

namespace {

// The order matches the roles list set in the constructor, and the valueProvider switches on these
// values.
enum Role { RoleIdx, RoleName, RoleCreated, RolePath };

std::vector<ProjectsModel::Row> readRows() {
    std::vector<TTSProjectInfo> projects;
    ttsprojects(projects);
    std::vector<ProjectsModel::Row> rows;
    rows.reserve(projects.size());
    for (const TTSProjectInfo& p : projects) {
        const QDateTime created = QDateTime::fromSecsSinceEpoch(static_cast<uint32_t>(p.created));
        rows.push_back(
            {str2q(p.name), created.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), str2q(p.path)});
    }
    return rows;
}

} // namespace

// work_ is given this model's worker and two callbacks, which re-emit isLoadingChanged and
// toClose.
ProjectsModel::ProjectsModel(QObject* parent)
    : QObject(parent), itemModel_(new MyItemModel(this)), guiThread_(thread()),
      work_(
          this, worker_, [this]() { emit isLoadingChanged(); }, [this]() { emit toClose(); }) {
    // QML calls projectsItemModel() only when its return type is known to the meta-type system.
    qRegisterMetaType<QAbstractItemModel*>();
    itemModel_->roles = QStringList{QStringLiteral("idx"), QStringLiteral("name"), QStringLiteral("created"),
                                    QStringLiteral("path")};
    // The row count reads rows_ live, so rows_ may change only together with a matching item model
    // notification.
    itemModel_->rowCounter = [this]() { return static_cast<int>(rows_.size()); };
    itemModel_->valueProvider = [this](int row, int role, const QString&) -> QVariant {
        const Row& r = rows_[static_cast<size_t>(row)];
        switch (role) {
        case RoleIdx:
            return row;
        case RoleName:
            return r.name;
        case RoleCreated:
            return r.created;
        case RolePath:
            return r.path;
        }
        return QVariant();
    };
    load();
}

ProjectsModel::~ProjectsModel() {
    // The worker is stopped once its queued jobs have drained, rather than cut off mid-job.
    stopWorkerWhenDrained(worker_);
}

QAbstractItemModel* ProjectsModel::projectsItemModel() const {
    return itemModel_;
}

void ProjectsModel::load() {
    work_.jobStarted();
    worker_.run([this]() {
        // Runs on worker_. The rows are built there and moved into rows_ only on the GUI thread,
        // followed by a full reset.
        std::vector<Row> rows = readRows();
        postToThread2(
            [this, rows = std::move(rows)]() mutable {
                rows_ = std::move(rows);
                itemModel_->updateReset();
                work_.jobFinished();
            },
            this, guiThread_);
    });
}

void ProjectsModel::removeProject(int idx) {
    if (work_.closing() || idx < 0 || idx >= static_cast<int>(rows_.size())) {
        return;
    }
    // The answer may come after rows moved or after this model is gone: remember the project, not the row.
    const QString path = rows_[static_cast<size_t>(idx)].path;
    QPointer<ProjectsModel> self(this);
    MessageBoxContext::global()->question(QString(), tr("IDS_CONFIRM_TO_REMOVE?"), [self, path]() {
        if (self) {
            self->remove(path);
        }
    });
}

void ProjectsModel::remove(const QString& path) {
    // Skipped when the project is no longer listed, or while a removal of the same path is already
    // running.
    if (work_.closing() || rowOf(path) < 0 || removing_.contains(path)) {
        return;
    }
    removing_.insert(path);
    work_.jobStarted();
    worker_.run([this, path]() {
        std::string error;
        // An empty failure string means the folder was removed.
        const QString failure = removeProjectFolder(q2str(path), error) ? QString() : str2q(error);
        postToThread2([this, path, failure]() { finishRemove(path, failure); }, this, guiThread_);
    });
}

void ProjectsModel::finishRemove(const QString& path, const QString& error) {
    // The path is released and the job counted as finished before any error box, so the user can
    // try again.
    removing_.remove(path);
    work_.jobFinished();
    const int row = rowOf(path);
    if (!error.isEmpty()) {
        // Uses the row's name while the project is still listed; otherwise it falls back to the
        // path.
        const QString name = row >= 0 ? rows_[static_cast<size_t>(row)].name : path;
        MessageBoxContext::global()->error(QString(),
                                           tr("IDS_REMOVE_PROJECT_FAILED").arg(name, error).toHtmlEscaped());
        return;
    }
    if (row >= 0) {
        eraseRow(row);
    }
}

void ProjectsModel::eraseRow(int row) {
    // The adapter announces a removal after the fact. Erasing inside its announcement, once every view
    // connected earlier has seen the old rows, keeps the row count right on both sides of it.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection =
        connect(itemModel_, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this, row, connection]() {
            // Disconnects first, so the handler erases exactly one row for this removal only.
            disconnect(*connection);
            rows_.erase(rows_.begin() + row);
        });
    // The item model then announces the removal of this single row.
    itemModel_->updateRemove(row, 1);
    // Every row below moved up: its idx changed.
    itemModel_->update(row, static_cast<int>(rows_.size()) - row);
}

void ProjectsModel::close() {
    work_.close();
}

// Linear search by path; returns -1 when the project is not listed.
int ProjectsModel::rowOf(const QString& path) const {
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].path == path) {
            return static_cast<int>(i);
        }
    }
    return -1;
}
