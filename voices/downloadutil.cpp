/*
 * Wraps a libcurl easy handle in CURLHelper2. request() creates the handle on first use, clears
 * the previous response, and sets the security, timeout, cancel and header options. response()
 * then performs the transfer, streaming the body to a consumer and collecting the header lines
 * into one block that is parsed afterwards. The handle, header list and cancel flag persist across
 * the requests of one helper, so each response must follow its own request. The free functions
 * give libcurl's error text and percent-encode query values and paths.
 */
#include "voices/downloadutil.h"

#include "common/stringformat.h"
#include "common/tsfsys.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <regex>
#include <sstream>

namespace {

std::once_flag curlInitOnce;

// Lets a cancel end a transfer that is connecting or stalled, not only one that receives data.
int cancelXferinfo(void* clientp, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A nonzero return makes libcurl stop with CURLE_ABORTED_BY_CALLBACK, the code
    // curlAbortedError describes.
    return static_cast<CURLHelper2*>(clientp)->cancelled.load() ? 1 : 0;
}

// When the block holds several responses, such as an interim 100 before the final answer, the last
// status line sets respCode and a later header of the same exact name replaces the earlier one.
void parseHeaderBlock(const std::string& block, CURLHelper2& helper) {
    static const std::regex statusLine("^HTTP[^ ]+ (\\d+) ?(.*)$", std::regex::icase);
    static const std::regex headerLine("(.+?): *(.+)");
    helper.respHeaders.clear();
    helper.respCode = 0;
    helper.respStatus.clear();
    std::string text = block;
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    std::istringstream lines(text);
    std::string line;
    std::smatch m;
    while (std::getline(lines, line)) {
        if (std::regex_search(line, m, statusLine)) {
            // For "HTTP/1.1 404 Not Found" this stores 404 and "Not Found".
            helper.respCode = static_cast<int32_t>(std::strtol(m[1].str().c_str(), nullptr, 10));
            helper.respStatus = m[2].str();
        } else if (std::regex_search(line, m, headerLine)) {
            helper.respHeaders[m[1].str()] = m[2].str();
        }
    }
}

} // namespace

std::string curlError(int code) {
    return std::string("CURL: ") + curl_easy_strerror(static_cast<CURLcode>(code));
}

std::string curlAbortedError() {
    return curlError(CURLE_ABORTED_BY_CALLBACK);
}

void initNetwork() {
    std::call_once(curlInitOnce, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

CURLHelper2::CURLHelper2() {
    initNetwork();
}

CURLHelper2::~CURLHelper2() {
    if (headerList) {
        curl_slist_free_all(headerList);
    }
    if (handle) {
        curl_easy_cleanup(handle);
    }
}

bool CURLHelper2::request(const std::string& address, const std::vector<std::string>& headers) {
    // Created on the first request and kept for later requests of this helper; false only when
    // libcurl cannot create a handle.
    if (!handle) {
        handle = curl_easy_init();
        if (!handle) {
            return false;
        }
    }
    CURL* h = handle;
    respHeaders.clear();
    respCode = 0;
    respStatus.clear();
    // A helper serves one operation: a cancel that came before this request still holds.
    if (headerList) {
        curl_slist_free_all(headerList);
        headerList = nullptr;
    }
    errMsg.clear();

    // Certificates and host names are always verified; only plain and TLS HTTP are allowed, also
    // as redirect targets, so a server cannot send us to file:// or other schemes.
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Keeps libcurl's timeouts from relying on signals, which matters when several threads run
    // transfers.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, connectSeconds);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, stallSeconds);
    // Progress callbacks must be on for cancelXferinfo to run; downloadFile later replaces it with
    // its own callback on the same handle.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, cancelXferinfo);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);

    // A handle reused after a POST must go back to GET.
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    postData.clear();
    url = address;
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    for (const std::string& line : headers) {
        // A line libcurl cannot append is left out, and the list built so far is kept.
        curl_slist* next = curl_slist_append(headerList, line.c_str());
        if (next) {
            headerList = next;
        }
    }
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headerList);
    return true;
}

bool CURLHelper2::request(const std::string& address, const std::string& body,
                          const std::vector<std::string>& headers) {
    std::vector<std::string> lines = headers;
    if (!body.empty()) {
        lines.push_back("Content-Length: " + std::to_string(body.size()));
    }
    if (!request(address, lines)) {
        return false;
    }
    // Kept as a member because CURLOPT_POSTFIELDS points at the data without copying it, so it
    // must outlive the transfer.
    postData = body;
    if (!postData.empty()) {
        curl_easy_setopt(handle, CURLOPT_POST, 1L);
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE, static_cast<long>(postData.size()));
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, postData.c_str());
    }
    return true;
}

bool CURLHelper2::request(const std::string& address, const std::map<std::string, std::string>& fields,
                          const std::vector<std::string>& headers) {
    // An empty map gives an empty body and so a GET; any field makes it a form POST.
    return request(address, encodeUrlData(fields), headers);
}

bool CURLHelper2::response(const BodyConsumer& consumer) {
    // writeDataIO reaches the consumer through this member; it is cleared after the perform so no
    // reference to the caller's state remains.
    writeFn = consumer;
    std::string headerBlock;
    CURL* h = handle;
    curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &CURLHelper2::writeDataIO);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &headerBlock);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &CURLHelper2::headerCallback);
    if (!cookieFile.empty()) {
        // The same file supplies the cookies that are sent and stores the ones received, so
        // helpers sharing it share a session.
        curl_easy_setopt(h, CURLOPT_COOKIEFILE, cookieFile.c_str());
        curl_easy_setopt(h, CURLOPT_COOKIEJAR, cookieFile.c_str());
    }
    const CURLcode code = curl_easy_perform(h);
    // Parsed before the result is checked, so respCode and headers are filled even for a failed
    // transfer, such as a 416 under CURLOPT_FAILONERROR that downloadFile acts on.
    parseHeaderBlock(headerBlock, *this);
    writeFn = nullptr;
    if (code != CURLE_OK) {
        errMsg = curlError(code);
        return false;
    }
    return true;
}

std::string CURLHelper2::header(const std::string& name) const {
    // respHeaders is keyed by the exact spelling received, so the lookup walks every entry and
    // returns the first case-insensitive match in key order.
    const auto sameName = [&name](const std::pair<const std::string, std::string>& entry) {
        return std::equal(entry.first.begin(), entry.first.end(), name.begin(), name.end(),
                          [](char a, char b) {
                              return std::tolower(static_cast<unsigned char>(a)) ==
                                     std::tolower(static_cast<unsigned char>(b));
                          });
    };
    const auto it = std::find_if(respHeaders.begin(), respHeaders.end(), sameName);
    return it == respHeaders.end() ? std::string() : it->second;
}

std::string CURLHelper2::response() {
    std::string body;
    const bool ok = response([&body](const char* data, int length) {
        body.append(data, static_cast<size_t>(length));
        return length;
    });
    if (!ok) {
        // Overrides any parsed code, so callers of this form see -1 for every failure.
        respCode = -1;
        return std::string();
    }
    return body;
}

std::string CURLHelper2::encodeUrlData(const std::map<std::string, std::string>& fields) {
    std::string out;
    // The map is ordered by key, so {"b":"x y","a":"1"} always encodes as "a=1&b=x+y".
    for (const auto& field : fields) {
        if (!out.empty()) {
            out += '&';
        }
        out += curlUrlEncode(field.first) + "=" + curlUrlEncode(field.second);
    }
    return out;
}

size_t CURLHelper2::writeDataIO(char* data, size_t size, size_t count, void* helper) {
    auto* self = static_cast<CURLHelper2*>(helper);
    const size_t bytes = size * count;
    if (self->cancelled.load() || !self->writeFn) {
        // libcurl aborts when the returned count differs from the bytes it passed; for a
        // zero-length call, 1 differs from 0, so a cancel or a missing consumer always ends the
        // transfer.
        return bytes == 0 ? 1 : 0;
    }
    return static_cast<size_t>(self->writeFn(data, static_cast<int>(bytes)));
}

size_t CURLHelper2::headerCallback(char* data, size_t size, size_t count, void* text) {
    static_cast<std::string*>(text)->append(data, size * count);
    return size * count;
}

namespace {

bool isUnreserved(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// Every byte up to the first NUL: kept when keep() says so, else "%XX"; space as given.
template <typename Keep> std::string percentEncode(const std::string& text, const char* space, Keep keep) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == 0) {
            break;
        }
        if (c == ' ') {
            out += space;
        } else if (keep(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // High nibble, then low nibble: a byte of 195 becomes "%C3", since 195 >> 4 is 12 and
            // 195 & 15 is 3.
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

} // namespace

std::string curlUrlEncode(const std::string& text) {
    // For a query value, "a b&c" becomes "a+b%26c".
    return percentEncode(text, "+", isUnreserved);
}

std::string curlPathEncode(const std::string& path) {
    // "/my file.onnx" becomes "/my%20file.onnx"; slashes stay so the path segments remain apart.
    return percentEncode(path, "%20", [](unsigned char c) { return c == '/' || isUnreserved(c); });
}
