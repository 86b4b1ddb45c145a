#pragma once
// Test-only QML types (module ParlonaTest 1.0): requests sent through the real message box service
// with callbacks that record which ran, and a capture of the addresses handed to the desktop.

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QVariantList>

// Sends requests through MessageBoxContext::global(); each button's callback appends its name to
// calls, unless the request was opened without callbacks.
class MessageBoxProbe : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList calls READ calls NOTIFY callsChanged)
public:
    using QObject::QObject;

    Q_INVOKABLE void open(const QString& title, const QString& msg, int icon, const QVariantList& buttons,
                          const QStringList& names, bool withCallbacks = true);
    Q_INVOKABLE void clear();
    QStringList calls() const { return calls_; }

signals:
    void callsChanged();

private:
    QStringList calls_;
};

// While it exists, http, https and file addresses given to the desktop (Qt.openUrlExternally,
// QDesktopServices::openUrl) are recorded instead of opened.
class UrlCapture : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList urls READ urls NOTIFY urlsChanged)
public:
    explicit UrlCapture(QObject* parent = nullptr);
    ~UrlCapture() override;

    QStringList urls() const { return urls_; }
    Q_INVOKABLE void clear();

public slots:
    void capture(const QUrl& url);

signals:
    void urlsChanged();

private:
    QStringList urls_;
};

void registerTestProbes();
