// HTTP transfer over a loopback server that misbehaves on purpose.

#include "tests/support/filesizelimit.h"
#include "tests/support/httpfixture.h"
#include "tests/support/temphome.h"
#include "tests/support/testfiles.h"
#include "tests/voices/catalog/selfsigned.h"
#include "voices/downloadutil.h"

#include <QtGlobal>

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;

namespace {

// "hello world" and its MD5.
const std::string kBody = "hello world";
const std::string kBodyMd5 = "5eb63bbbe01eeed093cb22bb8f5acdc3";

class TransferTest : public testing::Test {
protected:
    // Every test starts with /file answering kBody and a destination in a fresh temporary home;
    // tests add their own routes on top.
    void SetUp() override {
        server.on("/file", [](HttpExchange& ex) { ex.body = kBody; });
        ASSERT_TRUE(server.start());
        dest = fs::path(home.path()) / "out.bin";
    }

    // Every call shares the fixture's ctx, so flags a test sets on it, such as cancelled or
    // resume, apply to each download. Calls without md5 pass an empty string.
    bool download(const std::string& path, std::string& err, const std::string& md5 = std::string()) {
        return downloadFile(ctx, server.url() + path, dest.string(), md5, err);
    }

    // Cancels ctx once the server has begun stalling; bounded so a broken server cannot hang the test.
    std::thread cancelWhenStalled() {
        // Polls at most 500 times, 10 ms apart (about 5 s), then cancels whether or not the stall
        // began, so the test always ends.
        return std::thread([this] {
            for (int i = 0; i < 500 && !server.stalling(); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            ctx.curl.cancelled = true;
        });
    }

    TempHome home;
    LoopbackHttpServer server;
    DownloadContext ctx;
    fs::path dest;
};

// Spaces become '+', the unreserved characters -._~ and alphanumerics stay as they are, everything
// else becomes uppercase %XX, and an embedded NUL ends the input ("ab\0cd" gives "ab").
// encodeUrlData emits the fields in key order: b then a becomes a=...&b=....
TEST(CurlUrlEncode, EncodesLikeAFormField) {
    const std::pair<std::string, std::string> cases[] = {
        {"a b&c", "a+b%26c"}, {"\xC3", "%C3"},          {"-._~azAZ09", "-._~azAZ09"},
        {"\n", "%0A"},        {"a/b?=", "a%2Fb%3F%3D"}, {std::string("ab\0cd", 5), "ab"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(curlUrlEncode(c.first), c.second) << c.first;
    }
    EXPECT_EQ(CURLHelper2::encodeUrlData({{"b", "x y"}, {"a", "1&2"}}), "a=1%262&b=x+y");
}

// An existing destination file is taken as it is: no request is made and its bytes are not
// replaced.
TEST_F(TransferTest, ExistingDestinationIsTakenWithoutARequest) {
    writeFileBytes(dest, "cached");
    std::string err;
    EXPECT_TRUE(download("file", err, "00000000000000000000000000000000"));
    EXPECT_EQ(server.hits("/file"), 0);
    EXPECT_EQ(readFileBytes(dest), "cached");
}

// The body goes to dest + ".downloading", which must be gone afterwards. The last report is 100
// percent with " - 11 B of 11 B", 11 being the length of "hello world".
TEST_F(TransferTest, DownloadWritesBodyAndLeavesNoTemporaryFile) {
    std::vector<std::pair<int, std::string>> reports;
    ctx.progress = [&reports](int percent, const std::string& text) { reports.emplace_back(percent, text); };
    std::string err;
    ASSERT_TRUE(download("file", err)) << err;
    EXPECT_EQ(readFileBytes(dest), kBody);
    EXPECT_FALSE(fs::exists(dest.string() + ".downloading"));
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().first, 100);
    EXPECT_NE(reports.back().second.find(" - 11 B of 11 B"), std::string::npos) << reports.back().second;
}

// A chunked reply has no Content-Length, so the total is unknown: every report shows 0 percent and
// ends "of 0 B".
TEST_F(TransferTest, UnknownLengthReportsZeroPercent) {
    server.on("/chunked", [](HttpExchange& ex) {
        ex.body = kBody;
        ex.chunked = true;
    });
    std::vector<std::pair<int, std::string>> reports;
    ctx.progress = [&reports](int percent, const std::string& text) { reports.emplace_back(percent, text); };
    std::string err;
    ASSERT_TRUE(download("chunked", err)) << err;
    ASSERT_FALSE(reports.empty());
    for (const auto& r : reports) {
        EXPECT_EQ(r.first, 0);
        EXPECT_EQ(r.second.substr(r.second.size() - 6), "of 0 B") << r.second;
    }
}

// hop1 sends an absolute 302 to hop2, which sends a relative 301 to /file. The MD5 check against
// kBody shows that neither redirect page's body ended up in the file.
TEST_F(TransferTest, RedirectsAreFollowedAndOnlyTheLastBodyKept) {
    // Absolute and relative targets; the redirect pages carry bodies of their own.
    server.on("/hop1", [this](HttpExchange& ex) {
        ex.status = 302;
        ex.headers = {{"Location", server.url() + "hop2"}};
        ex.body = "first redirect page";
    });
    server.on("/hop2", [](HttpExchange& ex) {
        ex.status = 301;
        ex.headers = {{"Location", "/file"}};
        ex.body = "second";
    });
    std::string err;
    ASSERT_TRUE(download("hop1", err, kBodyMd5)) << err;
    EXPECT_EQ(readFileBytes(dest), kBody);
    EXPECT_EQ(server.hits("/file"), 1);
}

// The redirect is followed even though its header name is lowercase. header() matches names
// case-insensitively, returns "" for an absent header, and does not match Content-Location as
// Location.
TEST_F(TransferTest, LocationHeaderIsFoundInAnyCase) {
    server.on("/lower", [](HttpExchange& ex) {
        ex.status = 302;
        ex.headers = {{"location", "/file"}};
    });
    std::string err;
    ASSERT_TRUE(download("lower", err)) << err;
    EXPECT_EQ(readFileBytes(dest), kBody);

    CURLHelper2 curl;
    ASSERT_TRUE(curl.request(server.url() + "lower"));
    curl.response();
    EXPECT_EQ(curl.header("LOCATION"), "/file");
    EXPECT_EQ(curl.header("Content-Location"), "");
}

// Each failure must leave no destination file, with curl's message text after "CURL: " as err.
TEST_F(TransferTest, FailuresLeaveNoDestination) {
    server.on("/nolocation", [](HttpExchange& ex) { ex.status = 302; });
    server.on("/loop", [](HttpExchange& ex) {
        ex.status = 302;
        ex.headers = {{"Location", "/loop"}};
    });
    // A server must not send the download to another scheme, such as a local file.
    server.on("/tofile", [](HttpExchange& ex) {
        ex.status = 302;
        ex.headers = {{"Location", "file:///etc/hostname"}};
    });
    struct Case {
        const char* path;
        const char* error;
    };
    const Case cases[] = {
        {"missing", "CURL: HTTP response code said error"},
        {"nolocation", "CURL: URL using bad/illegal format or missing URL"},
        {"loop", "CURL: Number of redirects hit maximum amount"},
        {"tofile", "CURL: Unsupported protocol"},
    };
    for (const Case& c : cases) {
        std::string err;
        EXPECT_FALSE(download(c.path, err)) << c.path;
        EXPECT_EQ(err, c.error) << c.path;
        EXPECT_FALSE(fs::exists(dest)) << c.path;
    }
    // The first request plus one for each redirect followed; with a limit of 3, /loop would be hit
    // 4 times.
    EXPECT_EQ(server.hits("/loop"), kMaxRedirects + 1);
}

// Uppercase digits pass, a 33rd character is ignored, and 31 digits, a mismatch or non-hex
// characters fail with "invalid md5sum." and no file left behind.
TEST_F(TransferTest, ExpectedMd5IsCheckedByItsFirst32Digits) {
    std::string upper = kBodyMd5;
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    const std::pair<std::string, bool> cases[] = {
        {kBodyMd5, true},
        {upper, true},
        {kBodyMd5 + "7", true},
        {kBodyMd5.substr(0, 31), false},
        {"00000000000000000000000000000000", false},
        {"zz" + kBodyMd5.substr(2), false},
    };
    for (const auto& c : cases) {
        // Removed each round, because an existing destination would be taken without a request.
        fs::remove(dest);
        std::string err;
        EXPECT_EQ(download("file", err, c.first), c.second) << c.first;
        EXPECT_EQ(fs::exists(dest), c.second) << c.first;
        if (!c.second) {
            EXPECT_EQ(err, "invalid md5sum.");
        }
    }
}

// The temporary file is created before any request, so a missing folder fails with the system's
// error text and the server is never hit.
TEST_F(TransferTest, UnwritableTemporaryFileFailsBeforeAnyRequest) {
    dest = fs::path(home.path()) / "no-such-folder" / "out.bin";
    std::string err;
    EXPECT_FALSE(download("file", err));
    EXPECT_EQ(err, "create file failed. No such file or directory");
    EXPECT_EQ(server.hits("/file"), 0);
}

// The server sends 7 of a declared 1000000 bytes, then stalls. Only the "CURL: " prefix is
// checked, since the exact error for a cancel mid-body is not pinned down.
TEST_F(TransferTest, CancelStopsABodyThatStalls) {
    server.on("/stall", [](HttpExchange& ex) {
        ex.body = "partial";
        ex.stallAfterBody = true;
        ex.declaredLength = 1000000;
    });
    std::thread canceller = cancelWhenStalled();
    std::string err;
    EXPECT_FALSE(download("stall", err));
    canceller.join();
    EXPECT_EQ(err.rfind("CURL: ", 0), 0u) << err;
    EXPECT_FALSE(fs::exists(dest));
}

// FileSizeLimit caps files at 100 bytes inside the block. The 500-byte answer fails when the file
// is closed and the 300000-byte one while writing, both with "File too large". Once the limit's
// scope ends, the same download succeeds, so no leftover blocks it.
TEST_F(TransferTest, FullDiskFailsAndKeepsNoPartOfTheFile) {
    // Small answers sit in the stream's buffer, so the failure only shows when the file is closed;
    // large ones fail while they are written.
    const std::string big(300000, 'b');
    server.on("/big", [&big](HttpExchange& ex) { ex.body = big; });
    server.on("/small", [](HttpExchange& ex) { ex.body = std::string(500, 's'); });
    for (const char* path : {"small", "big"}) {
        std::string err;
        {
            FileSizeLimit full(100);
            EXPECT_FALSE(download(path, err)) << path;
        }
        EXPECT_EQ(err, "File too large") << path;
        EXPECT_FALSE(fs::exists(dest)) << path;
        EXPECT_FALSE(fs::exists(dest.string() + ".downloading")) << path;
    }
    std::string err;
    ASSERT_TRUE(download("big", err)) << err;
    EXPECT_EQ(readFileBytes(dest), big);
}

// With resume on and 11 bytes expected: 4 bytes on disk asks for "bytes=4-"; 11 bytes needs no
// request and is only checked; 12 bytes is discarded for a request with no Range; 11 wrong bytes
// fail the MD5 check and leave nothing behind.
TEST_F(TransferTest, ResumeContinuesWhatIsOnDisk) {
    std::vector<std::string> ranges;
    server.on("/file", [&ranges](HttpExchange& ex) {
        // An absent Range is recorded as "", so a fresh request stays apart from no request at
        // all.
        ranges.push_back(ex.requestHeaders.count("Range") ? ex.requestHeaders["Range"] : "");
        ex.body = kBody;
    });
    ctx.resume = true;
    ctx.expectedSize = static_cast<int64_t>(kBody.size());
    struct Case {
        const char* what;
        std::string onDisk;
        const char* range; // the request's Range header; nullptr: no request
        const char* error; // nullptr: the download succeeds
    };
    const Case cases[] = {
        {"a cut-off file is continued", kBody.substr(0, 4), "bytes=4-", nullptr},
        {"a complete file needs no request", kBody, nullptr, nullptr},
        {"a longer file starts again", kBody + "!", "", nullptr},
        {"a complete file with other bytes fails its check", "hello World", nullptr, "invalid md5sum."},
    };
    for (const Case& c : cases) {
        fs::remove(dest);
        ranges.clear();
        // The partial data sits under the temporary name that downloadFile itself writes to.
        writeFileBytes(dest.string() + ".downloading", c.onDisk);
        std::string err;
        const bool ok = download("file", err, kBodyMd5);
        EXPECT_EQ(ranges.size(), c.range ? 1u : 0u) << c.what;
        if (c.range && !ranges.empty()) {
            EXPECT_EQ(ranges[0], c.range) << c.what;
        }
        EXPECT_EQ(ok, c.error == nullptr) << c.what << ": " << err;
        EXPECT_EQ(readFileBytes(dest), c.error ? "" : kBody) << c.what;
        if (c.error) {
            EXPECT_EQ(err, c.error) << c.what;
        }
        EXPECT_FALSE(fs::exists(dest.string() + ".downloading")) << c.what;
    }
}

TEST_F(TransferTest, CancelBeforeTheFirstRequestMakesNone) {
    // With cancelled already set, the transfer aborts in curl's callback: no request is made and
    // no file is created.
    ctx.curl.cancelled = true;
    std::string err;
    EXPECT_FALSE(download("file", err));
    EXPECT_EQ(err, "CURL: Operation was aborted by an application callback");
    EXPECT_EQ(server.hits("/file"), 0);
    EXPECT_FALSE(fs::exists(dest));
}

TEST_F(TransferTest, CancelStopsAWaitForTheFirstByte) {
    // The handler never answers, so the transfer waits for its first byte until the canceller,
    // which polls server.stalling(), sets cancelled.
    server.on("/silent", [this](HttpExchange&) { server.holdUntilStopped(); });
    std::thread canceller = cancelWhenStalled();
    std::string err;
    EXPECT_FALSE(download("silent", err));
    canceller.join();
    EXPECT_EQ(err, "CURL: Operation was aborted by an application callback");
}

TEST_F(TransferTest, StalledTransferEndsOnItsOwn) {
    server.on("/silent", [this](HttpExchange&) { server.holdUntilStopped(); });
    // With stallSeconds set to 1, the silent transfer ends with a timeout error on its own,
    // without any cancel.
    ctx.curl.stallSeconds = 1;
    std::string err;
    EXPECT_FALSE(download("silent", err));
    EXPECT_EQ(err.rfind("CURL: Timeout", 0), 0u) << err;
}

// A repeated header keeps its last value. A value containing ": " is kept whole after the first
// separator. respStatus holds the reason phrase. The second request must clear the first one's
// headers.
TEST_F(TransferTest, HelperParsesStatusAndHeaders) {
    server.on("/headers", [](HttpExchange& ex) {
        ex.status = 203;
        ex.headers = {{"X-Twice", "first"}, {"X-Twice", "second"}, {"X-Spaced", "a: b"}};
        ex.body = "ok";
    });
    CURLHelper2 curl;
    ASSERT_TRUE(curl.request(server.url() + "headers"));
    EXPECT_EQ(curl.response(), "ok");
    EXPECT_EQ(curl.respCode, 203);
    EXPECT_EQ(curl.respStatus, "Non-Authoritative Information");
    EXPECT_EQ(curl.respHeaders["X-Twice"], "second");
    EXPECT_EQ(curl.respHeaders["X-Spaced"], "a: b");
    EXPECT_TRUE(curl.errMsg.empty());

    // The same helper again: per-transfer state starts afresh.
    ASSERT_TRUE(curl.request(server.url() + "missing"));
    EXPECT_EQ(curl.response(), "not found");
    EXPECT_EQ(curl.respCode, 404);
    EXPECT_EQ(curl.respHeaders.count("X-Twice"), 0u);
}

TEST_F(TransferTest, PostSendsEncodedFields) {
    std::string received;
    server.on("/post", [&received](HttpExchange& ex) {
        received = ex.method + " " + ex.requestBody;
        ex.body = "done";
    });
    CURLHelper2 curl;
    // The map overload sends the fields form-encoded as a POST. The plain request() afterwards
    // must go back to a GET with an empty body.
    ASSERT_TRUE(curl.request(server.url() + "post", std::map<std::string, std::string>{{"k", "a b"}}, {}));
    EXPECT_EQ(curl.response(), "done");
    EXPECT_EQ(received, "POST k=a+b");
    // The same helper then sends a plain GET again.
    ASSERT_TRUE(curl.request(server.url() + "post"));
    curl.response();
    EXPECT_EQ(received, "GET ");
}

// Messages of the parlona.voices category, caught while a test runs.
class VoicesLog {
public:
    // The lines are cleared under the lock before the handler is installed, so each test sees only
    // its own warnings. The previous handler is kept for the destructor to restore.
    VoicesLog() {
        std::lock_guard<std::mutex> lock(mutex());
        lines().clear();
        previous_ = qInstallMessageHandler(&VoicesLog::handle);
    }
    ~VoicesLog() { qInstallMessageHandler(previous_); }
    std::vector<std::string> warnings() const {
        std::lock_guard<std::mutex> lock(mutex());
        return lines();
    }

private:
    // The storage is static because Qt takes a plain function pointer, which cannot reach an
    // instance. The mutex guards lines because messages may be logged from other threads.
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::vector<std::string>& lines() {
        static std::vector<std::string> l;
        return l;
    }
    // Keeps only warnings whose category is exactly parlona.voices; all other messages are
    // dropped, not passed to the previous handler.
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (type == QtWarningMsg && context.category && std::string(context.category) == "parlona.voices") {
            std::lock_guard<std::mutex> lock(mutex());
            lines().push_back(text.toStdString());
        }
    }
    QtMessageHandler previous_ = nullptr;
};

// An HTTP failure logs one warning naming the URL and curl's error. A cancelled download adds no
// second warning.
TEST_F(TransferTest, FailuresAreLoggedAndCancelsAreNot) {
    VoicesLog log;
    std::string err;
    EXPECT_FALSE(download("missing", err));
    ASSERT_EQ(log.warnings().size(), 1u);
    const std::string line = log.warnings().front();
    EXPECT_NE(line.find(server.url() + "missing"), std::string::npos) << line;
    EXPECT_NE(line.find("CURL: HTTP response code said error"), std::string::npos) << line;

    ctx.curl.cancelled = true;
    EXPECT_FALSE(download("file", err));
    EXPECT_EQ(log.warnings().size(), 1u);
}

TEST(TlsTest, AServerWithAnUntrustedCertificateIsRefused) {
    SelfSignedCert cert;
    ASSERT_TRUE(makeSelfSignedCert(cert));
    // A TLS server using the self-signed key and certificate. Keep-alive is capped at one request
    // so stop() does not wait on an idle connection.
    httplib::SSLServer https(cert.cert.get(), cert.key.get());
    https.set_keep_alive_max_count(1); // stop() need not wait for an idle connection
    https.Get("/file",
              [](const httplib::Request&, httplib::Response& res) { res.set_content(kBody, "text/plain"); });
    const int port = https.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread serving([&https] { https.listen_after_bind(); });
    // Waits up to about 5 s for the listening thread to start.
    for (int i = 0; i < 500 && !https.is_running(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/file";

    CURLHelper2 curl;
    // Both the raw helper and downloadFile refuse the unverified peer with the same message, and
    // downloadFile leaves no file.
    ASSERT_TRUE(curl.request(url));
    EXPECT_EQ(curl.response(), "");
    EXPECT_EQ(curl.errMsg, "CURL: SSL peer certificate or SSH remote key was not OK");
    TempHome home;
    const std::string dest = home.path() + "/file";
    DownloadContext ctx;
    std::string err;
    EXPECT_FALSE(downloadFile(ctx, url, dest, std::string(), err));
    EXPECT_EQ(err, "CURL: SSL peer certificate or SSH remote key was not OK");
    EXPECT_FALSE(fs::exists(dest));

    // Trusting the certificate lets the same request through: the refusal is the verification's.
    ASSERT_TRUE(curl.request(url));
    // CURL_BLOB_COPY makes curl copy the PEM bytes. The option is set after request() and before
    // response(), so it applies to the transfer that response() runs.
    curl_blob trusted{cert.pem.data(), cert.pem.size(), CURL_BLOB_COPY};
    curl_easy_setopt(curl.curlHandle(), CURLOPT_CAINFO_BLOB, &trusted);
    EXPECT_EQ(curl.response(), kBody) << curl.errMsg;

    https.stop();
    serving.join();
}

// The port is free once closed leaves its scope, so the connection is refused: the body is empty,
// respCode is -1 and errMsg carries curl's reason.
TEST(CurlHelper, FailedCollectingResponseIsEmptyWithReason) {
    // Bind and release a port so that nothing listens on it.
    std::string url;
    {
        LoopbackHttpServer closed;
        ASSERT_TRUE(closed.start());
        url = closed.url();
    }
    CURLHelper2 curl;
    ASSERT_TRUE(curl.request(url + "langs.php"));
    EXPECT_EQ(curl.response(), "");
    EXPECT_EQ(curl.respCode, -1);
    EXPECT_EQ(curl.errMsg, "CURL: Couldn't connect to server");
}

} // namespace
