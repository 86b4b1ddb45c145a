/*
 * Starts the catalogue server program on generated voices and puts a loopback proxy in front of
 * it, so tests reach the server only through the proxy, whose address start() exports as
 * PARLONA_CATALOG_URL. start() must run first: it generates each voice and its speaker side file,
 * launches the server, reads the address the server prints, then registers the four catalogue
 * endpoints on the proxy. Each proxied request takes the rule for its path under the mutex, may
 * wait or cut the body short, and fetches the real answer from the server. standardCatalogue() and
 * deadCatalogueUrl() supply the usual voice list and an address with no listener.
 */
#include "tests/support/catalogueserver.h"

#include "common/jsonobject.h"
#include "tests/support/eventloop.h"
#include "voices/downloadutil.h"

#include <QTcpServer>

#include <chrono>
#ifdef __linux__
#include <csignal>
#include <sys/prctl.h>
#endif
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// GET through the catalogue client's own HTTP helper, following redirects.
std::string fetch(std::string url, int& status) {
    // Follows at most five redirects; when a sixth 3xx answer would be needed the loop ends and
    // the caller gets status 508 with an empty body.
    for (int hop = 0; hop < 5; ++hop) {
        CURLHelper2 curl;
        curl.request(url);
        const std::string body = curl.response();
        status = curl.respCode;
        if (status < 300 || status > 399) {
            return body;
        }
        url = curl.respHeaders["Location"];
    }
    status = 508;
    return std::string();
}

// The speaker count comes from the sexes: {2, 1} gives a two-speaker voice whose speaker 0 has sex
// 2 and speaker 1 has sex 1.
CatalogueEntry entry(const std::string& uid, const std::string& name, int quality, std::vector<int> sexes) {
    CatalogueEntry e;
    e.spec.uid = uid;
    e.spec.name = name;
    e.spec.quality = quality;
    e.spec.speakers = static_cast<int>(sexes.size());
    e.sexes = std::move(sexes);
    return e;
}

} // namespace

void ServerProcess::setupChildProcess() {
#ifdef __linux__
    // The kernel sends SIGTERM to the server when the thread that started it dies, so a crashed
    // test run does not leave the server behind.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
#endif
}

CatalogueServer::~CatalogueServer() {
    // Cleared first, so nothing started afterwards is pointed at a proxy that is about to go away.
    unsetenv("PARLONA_CATALOG_URL");
    server_.terminate();
    // Ten seconds for a clean exit after SIGTERM, then a kill with five more seconds to reap it.
    if (!server_.waitForFinished(10000)) {
        server_.kill();
        server_.waitForFinished(5000);
    }
}

bool CatalogueServer::start(const std::string& folder, const std::vector<CatalogueEntry>& voices,
                            std::string& err) {
    for (const CatalogueEntry& v : voices) {
        if (!makeTestVoice(folder, v.spec, err)) {
            return false;
        }
        // The side file holds {"speakers": {"0": {"sex": n}, ...}}, keyed by speaker index as a
        // string.
        JSONObject speakers = JSONObject::newObject();
        for (size_t spk = 0; spk < v.sexes.size(); ++spk) {
            speakers.set(std::to_string(spk), JSONObject::newObject().set("sex", v.sexes[spk]));
        }
        std::ofstream(fs::path(folder) / v.spec.uid / (v.spec.uid + ".catalog.json"))
            << JSONObject::newObject().set("speakers", speakers).toString();
    }
    server_.setProgram(QStringLiteral(PARLONA_BINARY_DIR "/bin/parlona-catalog-server"));
    // Port 0 lets the server pick a free port; it reports its address as the first line on stdout,
    // read below.
    server_.setArguments({QStringLiteral("--voices"), QString::fromStdString(folder),
                          QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--cache"),
                          QString::fromStdString(folder + "/.cache")});
    server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server_.start();
    // Waits until a line can be read or the process has exited; an exit without output then fails
    // the prefix check.
    if (!server_.waitForStarted(10000) ||
        !waitUntil([this] { return server_.canReadLine() || server_.state() == QProcess::NotRunning; },
                   20000)) {
        err = "catalogue server did not start";
        return false;
    }
    const std::string line = server_.readLine().trimmed().toStdString();
    const std::string prefix = "listening on ";
    if (line.rfind(prefix, 0) != 0) {
        err = "unexpected server output: " + line;
        return false;
    }
    serverUrl_ = line.substr(prefix.size());
    for (const char* path : {"/langs.php", "/voices.php", "/voice_sample.php", "/voice_path.php"}) {
        // Only these four paths are proxied; any other path gets the proxy's 404.
        proxy_.on(path, [this](HttpExchange& ex) { forward(ex); });
    }
    if (!proxy_.start()) {
        err = "proxy did not start";
        return false;
    }
    setenv("PARLONA_CATALOG_URL", proxy_.url().c_str(), 1);
    return true;
}

void CatalogueServer::setRule(const std::string& path, ProxyRule rule) {
    std::lock_guard<std::mutex> lock(mutex_);
    rules_[path] = rule;
}

void CatalogueServer::forward(HttpExchange& ex) {
    // Paths without a rule get the defaults: no delay and a complete body.
    ProxyRule rule;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = rules_.find(ex.path);
        if (it != rules_.end()) {
            rule = it->second;
        }
    }
    // The sleep happens after the lock is released, so a delayed path does not hold up setRule()
    // or other requests.
    std::this_thread::sleep_for(std::chrono::milliseconds(rule.delayMs));
    // Drops the leading slash of the path before appending it, with the raw query, to the address
    // the server printed.
    const std::string url = serverUrl_ + ex.path.substr(1) + (ex.query.empty() ? "" : "?" + ex.query);
    ex.body = fetch(url, ex.status);
    if (rule.stallHalfway) {
        // A 1000-byte answer is announced as 1000 bytes, its first 500 are sent, and the
        // connection then hangs until the proxy stops.
        ex.declaredLength = ex.body.size();
        ex.body.resize(ex.body.size() / 2);
        ex.stallAfterBody = true;
    }
}

std::vector<CatalogueEntry> standardCatalogue() {
    std::vector<CatalogueEntry> voices = {
        entry("en_US-a1-high", "lessac", 3, {1}),
        entry("en_US-b2-low", "amy", 1, {2, 1}),
        entry("en_US-c3-medium", "Amy", 2, {2}),
        entry("de_DE-d4-low", "solo", 1, {1}),
    };
    // Only the last entry is German; the others keep the spec's English defaults.
    TestVoiceSpec& german = voices.back().spec;
    german.lang = "de_DE";
    german.eng = "German";
    german.native = "Deutsch";
    german.espeakVoice = "de";
    return voices;
}

std::string deadCatalogueUrl() {
    // Binds a free loopback port to learn its number, then releases it, so nothing in this process
    // listens there.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return "http://127.0.0.1:" + std::to_string(port) + "/";
}
