/*
 * Implements the helpers the model tests share. A translation is installed once per process, a
 * generated voice is written under voicesRoot() and read back as a variant, and file writes fail
 * the test with the path. MessageBoxRecorder spies on the global message-box signal and answers a
 * recorded request by running the callback stored beside the chosen button.
 */
#include "tests/models/modeltestsupport.h"

#include "common/qt_osdirs.h"
#include "tests/support/testfiles.h"
#include "tests/support/testvoices.h"
#include "voices/localvoices.h"

#include <QCoreApplication>
#include <QFile>
#include <QTranslator>
#include <gtest/gtest.h>

void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

void installAppTranslation() {
    // The static pointer limits loading to the first call; the translator is parented to the
    // application, so the application frees it.
    static QTranslator* translator = nullptr;
    if (translator) {
        return;
    }
    translator = new QTranslator(QCoreApplication::instance());
    ASSERT_TRUE(translator->load(QStringLiteral(":/translators/text2speech_en_US.qm")));
    QCoreApplication::installTranslator(translator);
}

QVariant installGeneratedVoice(const std::string& uid) {
    TestVoiceSpec spec;
    spec.uid = uid;
    spec.userName = "Ava";
    std::string err;
    // EXPECT is used rather than ASSERT because the function returns a value; if the voice cannot
    // be made or found, a variant holding a default LocalVoice is returned.
    EXPECT_TRUE(makeTestVoice(voicesRoot(), spec, err)) << err;
    LocalVoice voice;
    EXPECT_TRUE(findLocalVoice(uid, 0, voice));
    return QVariant::fromValue(voice);
}

void writeFileBytes(const QString& path, const QByteArray& bytes) {
    ASSERT_TRUE(writeFileBytes(path.toStdString(), bytes.toStdString())) << path.toStdString();
}

MessageBoxRecorder::MessageBoxRecorder() : spy_(MessageBoxContext::global(), &MessageBoxContext::msgbox) {}

QVariantMap MessageBoxRecorder::request(int i) const {
    return spy_.at(i).at(0).toMap();
}

QString MessageBoxRecorder::message(int i) const {
    return request(i).value(QStringLiteral("msg")).toString();
}

int MessageBoxRecorder::icon(int i) const {
    return request(i).value(QStringLiteral("icon")).toInt();
}

void MessageBoxRecorder::press(int i, MessageBoxContext::Button button) const {
    const QVariantMap req = request(i);
    const QVariantList buttons = req.value(QStringLiteral("buttons")).toList();
    const QVariantList cbs = req.value(QStringLiteral("cbs")).toList();
    // The buttons and cbs lists are parallel by index; the first button of the requested kind is
    // pressed, and if none matches a non-fatal failure is recorded.
    for (int b = 0; b < buttons.size(); ++b) {
        if (buttons.at(b).toInt() == button) {
            MessageBoxContext::global()->callBack(cbs.at(b));
            return;
        }
    }
    ADD_FAILURE() << "no button " << button << " in message box " << i;
}
