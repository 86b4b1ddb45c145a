#pragma once
// Test-only QML type VoiceFixture (module ParlonaTest 1.0): the real catalogue server on loopback with
// generated voices (behind a proxy that can stall installations), generated voices in the store or
// in a downloads folder, and a loopback copy of the public collection's index that can be taken down.

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>

#include <atomic>
#include <memory>

class CatalogueServer;
class LoopbackHttpServer;

class VoiceFixture : public QObject {
    Q_OBJECT
public:
    explicit VoiceFixture(QObject* parent = nullptr);
    ~VoiceFixture() override;

    // The catalogue, started once per test run and chosen as the voices' source. "en_US" lists, in
    // order: clone (uid "custom_clone", medium, female), lessac (high, male), amy (low, female), amy
    // (low, male) and Amy (medium, female); "de_DE" lists solo. False when it could not start.
    Q_INVOKABLE bool useCatalogue();
    // While on, installations stall halfway through the download.
    Q_INVOKABLE void stallInstalls(bool on);
    Q_INVOKABLE int hits(const QString& path) const;

    // The public collection's index (a copy of the real one) on loopback, chosen as the voices' source;
    // while down it answers 503.
    Q_INVOKABLE bool useCollection();
    Q_INVOKABLE void setCollectionUp(bool up);

    // Installs generated voices, oldest first; each map may give uid, name, native, sex and quality.
    Q_INVOKABLE bool installVoices(const QVariantList& voices);
    Q_INVOKABLE void removeInstalledVoices();
    Q_INVOKABLE bool isInstalled(const QString& uid) const;
    // A generated voice in a downloads folder, as a user keeps one: the address of its model file.
    Q_INVOKABLE QUrl voiceFiles(const QString& uid);

    static void stopServers();

private:
    static std::unique_ptr<CatalogueServer>& catalogue();
    static std::unique_ptr<LoopbackHttpServer>& collection();
    static std::atomic<bool> collectionUp_;
};

void registerVoiceFixture();
