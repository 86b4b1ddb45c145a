/*
 * MessageBoxProbe builds button lists for MessageBoxContext::global() whose callbacks record
 * button names. UrlCapture registers itself as the desktop handler for each scheme in kSchemes
 * from construction to destruction.
 */
#include "tests/qml/testprobes.h"

#include "common/messageboxcontext.h"

#include <QDesktopServices>
#include <QtQml>

namespace {

const char* const kSchemes[] = {"http", "https", "file"};

} // namespace

void MessageBoxProbe::open(const QString& title, const QString& msg, int icon, const QVariantList& buttons,
                           const QStringList& names, bool withCallbacks) {
    QList<MessageBoxContext::ButtonFun> list;
    for (int i = 0; i < buttons.size(); ++i) {
        // names.value(i) gives an empty name when names is shorter than buttons.
        const QString name = names.value(i);
        MessageBoxContext::CallBack callback;
        if (withCallbacks) {
            // The callback captures this, so the probe must outlive any request it opened with
            // callbacks.
            callback = [this, name] {
                calls_.append(name);
                emit callsChanged();
            };
        }
        // Button ids arrive from QML as numbers and are cast to MessageBoxContext::Button without
        // range checks.
        list.append({static_cast<MessageBoxContext::Button>(buttons[i].toInt()), name, callback});
    }
    MessageBoxContext::global()->open(title, msg, static_cast<MessageBoxContext::Icon>(icon), list);
}

void MessageBoxProbe::clear() {
    calls_.clear();
    emit callsChanged();
}

UrlCapture::UrlCapture(QObject* parent) : QObject(parent) {
    for (const char* scheme : kSchemes) {
        // For each scheme, Qt hands the URL to the slot named capture instead of opening it.
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "capture");
    }
}

UrlCapture::~UrlCapture() {
    for (const char* scheme : kSchemes) {
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
}

void UrlCapture::capture(const QUrl& url) {
    urls_.append(url.toString());
    emit urlsChanged();
}

void UrlCapture::clear() {
    urls_.clear();
    emit urlsChanged();
}

void registerTestProbes() {
    qmlRegisterType<MessageBoxProbe>("ParlonaTest", 1, 0, "MessageBoxProbe");
    qmlRegisterType<UrlCapture>("ParlonaTest", 1, 0, "UrlCapture");
}
