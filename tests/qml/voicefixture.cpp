/*
 * Runs two loopback servers, a proxied voice catalogue and a plain voice index, each started
 * lazily and kept in a function-local static for the whole run. The fixture points the application
 * at one server or the other through environment variables. Voices are generated either under
 * voicesRoot() with staggered descriptor times, or under the home downloads folder as files to
 * import. registerVoiceFixture adds stopServers as a Qt post routine, so the servers stop while Qt
 * still runs.
 */
#include "tests/qml/voicefixture.h"

#include "common/qt_osdirs.h"
#include "tests/support/catalogueserver.h"
#include "tests/support/httpfixture.h"
#include "tests/support/testvoices.h"

#include <QDir>
#include <QtQml>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

// Shared by every fixture instance and read by the index route's handler; true serves the index
// and false answers 503.
std::atomic<bool> VoiceFixture::collectionUp_{true};

VoiceFixture::VoiceFixture(QObject* parent) : QObject(parent) {}

VoiceFixture::~VoiceFixture() = default;

// The servers serve the whole run and stop with the application, while Qt still runs.
std::unique_ptr<CatalogueServer>& VoiceFixture::catalogue() {
    // A function-local static, so the server outlives any fixture instance; only stopServers
    // resets it.
    static std::unique_ptr<CatalogueServer> server;
    return server;
}

std::unique_ptr<LoopbackHttpServer>& VoiceFixture::collection() {
    static std::unique_ptr<LoopbackHttpServer> server;
    return server;
}

void VoiceFixture::stopServers() {
    catalogue().reset();
    collection().reset();
}

bool VoiceFixture::useCatalogue() {
    std::unique_ptr<CatalogueServer>& server = catalogue();
    // Started once per run; later calls only point the environment at it again.
    if (!server) {
        std::vector<CatalogueEntry> voices = standardCatalogue();
        CatalogueEntry custom;
        custom.spec.uid = "custom_clone";
        custom.spec.name = "clone";
        // Adds one entry beyond the standard catalogue: uid custom_clone with the single sex value
        // 2.
        custom.sexes = {2};
        voices.push_back(custom);
        auto started = std::make_unique<CatalogueServer>();
        std::string err;
        // On failure server stays null, so the next call tries to start it again.
        if (!started->start(QDir::home().filePath(QStringLiteral("catalogue")).toStdString(), voices, err)) {
            qWarning("VoiceFixture: %s", err.c_str());
            return false;
        }
        server = std::move(started);
    }
    // Overwrites any earlier value, switching the application from the collection to the catalogue
    // proxy.
    setenv("PARLONA_CATALOG_URL", server->proxyUrl().c_str(), 1);
    return true;
}

void VoiceFixture::stallInstalls(bool on) {
    if (catalogue()) {
        // Only the voice path endpoint gets the rule; with no catalogue started, the call does
        // nothing.
        catalogue()->setRule("/voice_path.php", ProxyRule{0, on});
    }
}

int VoiceFixture::hits(const QString& path) const {
    return catalogue() ? catalogue()->hits(path.toStdString()) : 0;
}

bool VoiceFixture::useCollection() {
    std::unique_ptr<LoopbackHttpServer>& server = collection();
    if (!server) {
        std::ifstream in(PARLONA_SOURCE_DIR "/tests/data/voice-index/voices.json", std::ios::binary);
        // Reads the whole file; a missing file gives an empty index, which stops the start below.
        std::string index((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto started = std::make_unique<LoopbackHttpServer>();
        // index is captured by value, so the file is read once per run.
        started->on("/voices.json", [index](HttpExchange& ex) {
            if (collectionUp_) {
                ex.body = index;
            } else {
                ex.status = 503;
            }
        });
        // The empty check comes first, so an empty index never starts the server.
        if (index.empty() || !started->start()) {
            qWarning("VoiceFixture: the collection index could not be served");
            return false;
        }
        server = std::move(started);
    }
    // Clears the catalogue address so that only the index address stays set.
    unsetenv("PARLONA_CATALOG_URL");
    setenv("PARLONA_VOICES_INDEX_URL", server->url().c_str(), 1);
    return true;
}

void VoiceFixture::setCollectionUp(bool up) {
    collectionUp_ = up;
}

bool VoiceFixture::installVoices(const QVariantList& voices) {
    // Newest last: each descriptor a minute younger than the one before.
    const auto now = fs::file_time_type::clock::now();
    // age counts down from the list size: with three voices, the descriptors get now minus 3, 2
    // and 1 minutes, so the last voice is the newest.
    int age = voices.size();
    for (const QVariant& v : voices) {
        const QVariantMap m = v.toMap();
        TestVoiceSpec spec;
        spec.uid = m.value(QStringLiteral("uid")).toString().toStdString();
        // The name defaults to the uid; native, lang, sex and quality default to English, en_US, 2
        // and 2.
        spec.name =
            m.value(QStringLiteral("name"), QString::fromStdString(spec.uid)).toString().toStdString();
        spec.userName = spec.name;
        spec.native = m.value(QStringLiteral("native"), QStringLiteral("English")).toString().toStdString();
        spec.lang = m.value(QStringLiteral("lang"), QStringLiteral("en_US")).toString().toStdString();
        spec.sex = m.value(QStringLiteral("sex"), 2).toInt();
        spec.quality = m.value(QStringLiteral("quality"), 2).toInt();
        std::string err;
        if (!makeTestVoice(voicesRoot(), spec, err)) {
            qWarning("VoiceFixture: %s", err.c_str());
            return false;
        }
        for (const auto& descriptor :
             fs::directory_iterator(fs::path(voicesRoot()) / spec.uid / "speakers")) {
            fs::last_write_time(descriptor.path(), now - std::chrono::minutes(age));
        }
        --age;
    }
    return true;
}

void VoiceFixture::removeInstalledVoices() {
    // Deletes every installed voice, including those installed by EditorFixture.
    QDir(QString::fromStdString(voicesRoot())).removeRecursively();
}

bool VoiceFixture::isInstalled(const QString& uid) const {
    return fs::exists(fs::path(voicesRoot()) / uid.toStdString());
}

QUrl VoiceFixture::voiceFiles(const QString& uid) {
    const std::string downloads = QDir::home().filePath(QStringLiteral("downloads")).toStdString();
    TestVoiceSpec spec;
    spec.uid = uid.toStdString();
    spec.name = spec.uid;
    std::string err;
    if (!makeTestVoice(downloads, spec, err)) {
        qWarning("VoiceFixture: %s", err.c_str());
        return QUrl();
    }
    // Points at the generated model file inside the downloads copy; for uid alto this is
    // downloads/alto/alto.onnx.
    return QUrl::fromLocalFile(
        QString::fromStdString((fs::path(downloads) / spec.uid / (spec.uid + ".onnx")).string()));
}

void registerVoiceFixture() {
    qmlRegisterType<VoiceFixture>("ParlonaTest", 1, 0, "VoiceFixture");
    qAddPostRoutine(&VoiceFixture::stopServers);
}
