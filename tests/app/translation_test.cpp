// The English translation compiled into the bundle: every IDS_ key that the documents and the models
// use, as Qt's own extractor finds it with its context, shows an English text instead of itself.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTranslator>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using Message = std::pair<QString, QString>; // context, source

// The (context, source) pairs of a translation file whose source is a key.
std::vector<Message> keysOf(const QString& tsFile) {
    std::vector<Message> keys;
    QFile file(tsFile);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << tsFile.toStdString();
        return keys;
    }
    QXmlStreamReader xml(&file);
    QString context;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) {
            continue;
        }
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("source")) {
            const QString source = xml.readElementText();
            if (source.startsWith(QLatin1String("IDS_"))) {
                keys.emplace_back(context, source);
            }
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return keys;
}

// The keys Qt's extractor finds in the given sources.
std::vector<Message> keysUsedIn(const QStringList& sources) {
    QTemporaryDir dir;
    const QString ts = dir.filePath("used.ts");
    QProcess lupdate;
    lupdate.start(PARLONA_LUPDATE, QStringList{"-silent", "-locations", "none", "-extensions", "qml,cpp,h"} +
                                       sources + QStringList{"-ts", ts});
    EXPECT_TRUE(lupdate.waitForFinished(60000));
    EXPECT_EQ(lupdate.exitCode(), 0) << lupdate.readAllStandardError().toStdString();
    return keysOf(ts);
}

// The keys among these that the bundle's translation leaves as they are.
std::vector<Message> untranslated(const std::vector<Message>& keys) {
    QTranslator translator;
    EXPECT_TRUE(translator.load(":/translators/text2speech_en_US.qm"));
    std::vector<Message> missing;
    for (const Message& key : keys) {
        const QString text =
            translator.translate(key.first.toUtf8().constData(), key.second.toUtf8().constData());
        if (text.isEmpty() || text == key.second) {
            missing.push_back(key);
        }
    }
    return missing;
}

std::string describe(const std::vector<Message>& keys) {
    std::string text;
    for (const Message& key : keys) {
        text += key.first.toStdString() + ": " + key.second.toStdString() + "\n";
    }
    return text;
}

QString source(const char* path) {
    return QDir(PARLONA_SOURCE_DIR).filePath(path);
}

} // namespace

TEST(TranslationTest, EveryKeyUsedByDocumentsAndModelsHasEnglishText) {
    const std::vector<Message> used = keysUsedIn({source("qml"), source("models")});
    EXPECT_TRUE(untranslated(used).empty()) << describe(untranslated(used));
}

TEST(TranslationTest, EveryKeyOfTheTranslationFileHasEnglishText) {
    const std::vector<Message> keys = keysOf(source("translators/text2speech_en_US.ts"));
    EXPECT_GT(keys.size(), 0u);
    EXPECT_TRUE(untranslated(keys).empty()) << describe(untranslated(keys));
}

TEST(TranslationTest, AKeyWithoutTextIsFound) {
    QTemporaryDir dir;
    QFile page(dir.filePath("Sample.qml"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write(
        "import QtQuick 2.12\nText { text: qsTr(\"IDS_NOT_IN_THE_FILE\") + qsTr(\"IDS_SEG_PLAY\") }\n");
    page.close();
    const std::vector<Message> missing = untranslated(keysUsedIn({dir.path()}));
    // IDS_SEG_PLAY has English text, but only in the context of ProjectSeg.
    EXPECT_EQ(describe(missing), "Sample: IDS_NOT_IN_THE_FILE\nSample: IDS_SEG_PLAY\n");
}
