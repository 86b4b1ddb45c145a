#pragma once
// The projects page's model: every project in the projects folder, newest first, and the deletion of
// one after the user confirms. Reading and deleting run on the model's own thread.

#include "common/threadutil.h"
#include "models/modelwork.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <vector>

class MyItemModel;
class QAbstractItemModel;

class ProjectsModel : public QObject {
    Q_OBJECT
    // True until the list has been read, while a deletion runs and while closing.
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged FINAL)

public:
    // One listed project, with the texts the view shows.
    struct Row {
        QString name;
        QString created; // local time, "yyyy-MM-dd hh:mm:ss"
        QString path;
    };

    explicit ProjectsModel(QObject* parent = nullptr);
    ~ProjectsModel() override;

    bool isLoading() const { return work_.busy(); }

    // Roles idx, name, created, path.
    Q_INVOKABLE QAbstractItemModel* projectsItemModel() const;
    // Asks for confirmation, then deletes the project folder of row idx.
    Q_INVOKABLE void removeProject(int idx);
    // Lets confirmed deletions finish, then emits toClose once.
    Q_INVOKABLE void close();

signals:
    void toClose();
    void isLoadingChanged();

private:
    void load();
    void remove(const QString& path);
    void finishRemove(const QString& path, const QString& error);
    void eraseRow(int row);
    int rowOf(const QString& path) const;

    std::vector<Row> rows_;
    MyItemModel* itemModel_;
    QSet<QString> removing_; // paths whose deletion is queued or running
    QThread* guiThread_;
    QueueThread worker_;
    ModelWork work_;
};
