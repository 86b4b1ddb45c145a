#include "voices/downloadutil.h"

#include "common/logging.h"
#include "common/stringformat.h"
#include "common/tsfsys.h"

#include <curl/curl.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const kInvalidSize = "invalid file size.";
const char* const kInvalidMd5 = "invalid md5sum.";

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Decodes pairs of hex digits; a last single digit is ignored. False on a non-hex digit.
bool decodeHex(const std::string& hex, std::string& out) {
    out.clear();
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        const int hi = hexValue(hex[i]);
        const int lo = hexValue(hex[i + 1]);
        if (hi < 0 || lo < 0) {
            return false;
        }
        out.push_back(static_cast<char>(hi * 16 + lo));
    }
    return true;
}

struct DigestDeleter {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using Digest = std::unique_ptr<EVP_MD_CTX, DigestDeleter>;

Digest newMd5() {
    Digest md(EVP_MD_CTX_new());
    EVP_DigestInit_ex(md.get(), EVP_md5(), nullptr);
    return md;
}

// Feeds the first `length` bytes of a file into the digest; false when they cannot all be read.
bool digestFile(EVP_MD_CTX* md, const std::string& path, int64_t length) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> buffer(262144);
    int64_t left = length;
    while (left > 0 && in) {
        in.read(buffer.data(), static_cast<std::streamsize>(std::min<int64_t>(left, buffer.size())));
        EVP_DigestUpdate(md, buffer.data(), static_cast<size_t>(in.gcount()));
        left -= in.gcount();
    }
    return left == 0;
}

bool md5Matches(EVP_MD_CTX* md, const std::string& expectedHex) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLen = 0;
    EVP_DigestFinal_ex(md, digest, &digestLen);
    std::string expected;
    return decodeHex(expectedHex, expected) && expected.size() == 16 && digestLen == 16 &&
           std::memcmp(expected.data(), digest, 16) == 0;
}

std::string writeErrorText() {
    return errno != 0 ? std::strerror(errno) : std::string("write error");
}

// What an interrupted attempt left that a resumed download may continue: its length, or 0. Anything
// that is not a plain file (a planted link, say) is removed rather than written through.
int64_t reusableLength(const std::string& tmp, bool resume, int64_t expectedSize) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(tmp, ec);
    if (ec || !fs::exists(st)) {
        return 0;
    }
    const int64_t have = fs::is_regular_file(st) ? static_cast<int64_t>(fs::file_size(tmp, ec)) : -1;
    if (!resume || ec || have < 0 || (expectedSize >= 0 && have > expectedSize)) {
        tsfsys::remove(tmp, ec);
        return 0;
    }
    return have;
}

} // namespace

int download_xferinfo(void* clientp, int64_t dltotal, int64_t dlnow, int64_t, int64_t) {
    auto* ctx = static_cast<DownloadContext*>(clientp);
    CURL* h = static_cast<CURL*>(ctx->curl.curlHandle());
    long code = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
    // The body of a redirect is not the file: counting it would show a moment of 100 %.
    if (ctx->progress && !(code >= 300 && code <= 399)) {
        curl_off_t speed = 0;
        curl_easy_getinfo(h, CURLINFO_SPEED_DOWNLOAD_T, &speed);
        // Before the answer says how long it is, the expected size already tells the share on disk.
        const int64_t fileTotal =
            dltotal > 0 ? ctx->resumedFrom + dltotal : (ctx->expectedSize > 0 ? ctx->expectedSize : 0);
        const int64_t now = ctx->progressBase + ctx->resumedFrom + dlnow;
        const int64_t total =
            ctx->progressTotal > 0 ? ctx->progressTotal : (fileTotal > 0 ? ctx->progressBase + fileTotal : 0);
        const std::string text = string_format("%s/s - %s of %s", sizeDisplay(speed).c_str(),
                                               sizeDisplay(now).c_str(), sizeDisplay(total).c_str());
        const int percent = total > 0 ? static_cast<int>(std::min<int64_t>(now, total) * 100 / total) : 0;
        ctx->progress(percent, text);
    }
    // A cancel must also end a transfer that receives nothing.
    return ctx->curl.cancelled.load() ? 1 : 0;
}

bool downloadFile(DownloadContext& ctx, const std::string& url, const std::string& dest,
                  const std::string& expectedMd5, std::string& err) {
    std::error_code ec;
    if (tsfsys::exists(dest, ec)) {
        return true;
    }
    const std::string tmpPath = dest + ".downloading";
    std::string address = url;
    std::string error;
    bool ok = false;
    bool discardFile = false; // not worth keeping for a retry: a write error or a wrong size
    int64_t have = reusableLength(tmpPath, ctx.resume, ctx.expectedSize);
    Digest md = newMd5();
    if (have > 0 && !digestFile(md.get(), tmpPath, have)) {
        tsfsys::remove(tmpPath, ec);
        have = 0;
        md = newMd5();
    }
    // A complete file left by an attempt that ended before its rename needs no transfer.
    const bool complete = ctx.expectedSize >= 0 && have == ctx.expectedSize;
    ok = complete;
    for (int hop = 0; !complete; ++hop) {
        // request() keeps a cancel that came earlier; this also spares the request.
        if (ctx.curl.cancelled.load()) {
            error = curlAbortedError();
            ok = false;
            break;
        }
        std::ofstream file(tmpPath, std::ios::binary | (have > 0 ? std::ios::app : std::ios::trunc));
        if (!file) {
            err = string_format("create file failed. %s", std::strerror(errno));
            qCWarning(lcVoices) << "download of" << url.c_str() << "failed:" << err.c_str();
            return false;
        }
        std::vector<std::string> headers;
        if (have > 0) {
            headers.push_back(string_format("Range: bytes=%lld-", static_cast<long long>(have)));
        }
        ctx.curl.request(address, std::string(), headers);
        CURL* h = static_cast<CURL*>(ctx.curl.curlHandle());
        if (!h) {
            error = curlError(CURLE_OUT_OF_MEMORY);
            break;
        }
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, &ctx);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, download_xferinfo);
        ctx.resumedFrom = have;

        bool started = false;
        bool redirectBody = false;
        int64_t received = 0;
        ok = ctx.curl.response([&](const char* data, int length) {
            if (!started) {
                started = true;
                long code = 0;
                curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
                redirectBody = code >= 300 && code <= 399;
                if (!redirectBody && have > 0 && code != 206) {
                    // The server sends the whole file instead of the rest: start it again.
                    file.close();
                    file.open(tmpPath, std::ios::binary | std::ios::trunc);
                    have = 0;
                    ctx.resumedFrom = 0;
                    md = newMd5();
                }
                curl_off_t announced = -1;
                curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
                if (!redirectBody && ctx.expectedSize >= 0 && announced >= 0 &&
                    have + announced != ctx.expectedSize) {
                    error = kInvalidSize;
                    discardFile = true;
                    return -1;
                }
            }
            if (redirectBody) {
                return length;
            }
            received += length;
            if (ctx.expectedSize >= 0 && have + received > ctx.expectedSize) {
                error = kInvalidSize;
                discardFile = true;
                return -1;
            }
            file.write(data, length);
            if (!file) {
                error = writeErrorText();
                discardFile = true;
                return -1;
            }
            EVP_DigestUpdate(md.get(), data, static_cast<size_t>(length));
            return length;
        });
        // Buffered data reaches the disk here: a full disk may only show now.
        errno = 0;
        file.close();
        if (file.fail() && !discardFile) {
            error = writeErrorText();
            discardFile = true;
            ok = false;
        }
        if (ok && ctx.curl.respCode >= 300 && ctx.curl.respCode <= 399) {
            if (hop + 1 > kMaxRedirects) {
                ok = false;
                error = curlError(CURLE_TOO_MANY_REDIRECTS);
                break;
            }
            // curl resolves a relative Location against the current address.
            address.clear();
            const std::string location = ctx.curl.header("Location");
            if (!location.empty()) {
                char* target = nullptr;
                curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &target);
                address = target ? target : location;
            }
            continue;
        }
        if (!ok && have > 0 && ctx.curl.respCode == 416 && hop < kMaxRedirects) {
            // The server will not continue what is on disk: fetch the whole file.
            tsfsys::remove(tmpPath, ec);
            have = 0;
            md = newMd5();
            continue;
        }
        have += received;
        break;
    }
    if (ok && ctx.expectedSize >= 0 && have != ctx.expectedSize) {
        ok = false;
        error = kInvalidSize;
        discardFile = true;
    }
    if (ok && !expectedMd5.empty() && !md5Matches(md.get(), expectedMd5)) {
        ok = false;
        error = kInvalidMd5;
        discardFile = true;
    }
    if (!ok) {
        err = error.empty() ? ctx.curl.errMsg : error;
        if (discardFile) {
            tsfsys::remove(tmpPath, ec);
        }
        if (ctx.curl.cancelled.load()) {
            qCDebug(lcVoices) << "download of" << url.c_str() << "cancelled";
        } else {
            qCWarning(lcVoices) << "download of" << url.c_str() << "failed:" << err.c_str();
        }
        return false;
    }
    tsfsys::rename(tmpPath, dest, ec);
    if (ec) {
        err = string_format("rename file failed. %s", tmpPath.c_str());
        qCWarning(lcVoices) << "download of" << url.c_str() << "failed:" << err.c_str()
                            << ec.message().c_str();
        return false;
    }
    return true;
}
