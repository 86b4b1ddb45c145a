#pragma once
// Shared by the model tests: the English texts of the translation file, a generated installed voice,
// and a recorder of message-box requests that can press their buttons.

#include "common/messageboxcontext.h"

#include <QByteArray>
#include <QSignalSpy>
#include <QString>
#include <QVariant>

#include <cstddef>
#include <ostream>
#include <string>

// GoogleTest prints Qt strings as text.
void PrintTo(const QString& s, std::ostream* os);

// Installs the application's translation once, so that messages read as the user sees them.
void installAppTranslation();

// Generates a test voice into voicesRoot() and returns it as the interface passes it: a variant
// holding the installed LocalVoice.
QVariant installGeneratedVoice(const std::string& uid = "home-test-voice");

// Every byte of a string literal, NULs included, without its terminator.
template <size_t N> QByteArray literalBytes(const char (&bytes)[N]) {
    return QByteArray(bytes, static_cast<int>(N - 1));
}

void writeFileBytes(const QString& path, const QByteArray& bytes);

// Records what MessageBoxContext::global() is asked to show.
class MessageBoxRecorder {
public:
    MessageBoxRecorder();

    int count() const { return spy_.count(); }
    QVariantMap request(int i) const;
    QString message(int i) const;
    int icon(int i) const;
    // Presses the button of the given kind on request i, as the presenter does.
    void press(int i, MessageBoxContext::Button button) const;

private:
    QSignalSpy spy_;
};
