#pragma once
// The real catalogue server (tools/catalogserver) serving generated voices, reached through a
// loopback proxy that can delay or stall single endpoints. Used by the model and the screen tests.

#include "tests/support/httpfixture.h"
#include "tests/support/testvoices.h"

#include <QProcess>

#include <map>
#include <mutex>
#include <string>
#include <vector>

// One voice of the catalogue; sexes (one per speaker) go into the server's side file.
struct CatalogueEntry {
    TestVoiceSpec spec;
    std::vector<int> sexes;
};

// How the proxy treats one path.
struct ProxyRule {
    int delayMs = 0;           // wait before answering
    bool stallHalfway = false; // send half the body, then nothing until the proxy stops
};

// The server process; on Linux it is told to end with the test process, even one that crashed.
class ServerProcess : public QProcess {
protected:
    void setupChildProcess() override;
};

class CatalogueServer {
public:
    CatalogueServer() = default;
    ~CatalogueServer();
    CatalogueServer(const CatalogueServer&) = delete;
    CatalogueServer& operator=(const CatalogueServer&) = delete;

    // Generates the voices below folder, starts the server and the proxy, and points the catalogue
    // address (PARLONA_CATALOG_URL) at the proxy.
    bool start(const std::string& folder, const std::vector<CatalogueEntry>& voices, std::string& err);
    void setRule(const std::string& path, ProxyRule rule);
    int hits(const std::string& path) const { return proxy_.hits(path); }
    std::string proxyUrl() const { return proxy_.url(); }

private:
    void forward(HttpExchange& ex);

    ServerProcess server_;
    std::string serverUrl_;
    LoopbackHttpServer proxy_;
    mutable std::mutex mutex_;
    std::map<std::string, ProxyRule> rules_;
};

// The three voices of "en_US" in server order (seq 1 to 4) and one of "de_DE":
// seq 1 "lessac" high, male; seq 2 and 3 "amy" low, female then male; seq 4 "Amy" medium, female.
std::vector<CatalogueEntry> standardCatalogue();

// An address on which nothing listens.
std::string deadCatalogueUrl();
