/*
 * Sorts the error text that ended an installation into an InstallFailure kind. It tests the text
 * in a fixed order and the first match wins: first against the texts curlError gives for groups of
 * curl codes, then against fixed installer messages, then against system error descriptions.
 * detail is cleared first and is filled only for Disk.
 */
#include "voices/installfailure.h"

#include "voices/downloadutil.h"

#include <curl/curl.h>

#include <cerrno>
#include <cstring>

namespace {

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The comparison is exact, so an err that only contains a curl message, for example behind a
// prefix of its own, matches none of these codes and goes on to the later tests.
bool isOneOf(const std::string& err, std::initializer_list<CURLcode> codes) {
    for (CURLcode code : codes) {
        if (err == curlError(code)) {
            return true;
        }
    }
    return false;
}

} // namespace

InstallFailure classifyInstallFailure(const std::string& err, std::string& detail) {
    detail.clear();
    if (isOneOf(err, {CURLE_COULDNT_RESOLVE_HOST, CURLE_COULDNT_RESOLVE_PROXY, CURLE_COULDNT_CONNECT,
                      CURLE_SSL_CONNECT_ERROR, CURLE_PEER_FAILED_VERIFICATION})) {
        return InstallFailure::Unreachable;
    }
    if (isOneOf(err, {CURLE_PARTIAL_FILE, CURLE_RECV_ERROR, CURLE_SEND_ERROR, CURLE_OPERATION_TIMEDOUT,
                      CURLE_GOT_NOTHING, CURLE_HTTP2, CURLE_HTTP2_STREAM})) {
        return InstallFailure::Interrupted;
    }
    if (isOneOf(err, {CURLE_HTTP_RETURNED_ERROR, CURLE_TOO_MANY_REDIRECTS})) {
        return InstallFailure::Refused;
    }
    if (err.find("is not in the voice collection's index") != std::string::npos) {
        return InstallFailure::NotOffered;
    }
    if (err == "invalid file size." || err == "invalid md5sum." || startsWith(err, "Invalid pnvoice file") ||
        startsWith(err, "archive_read_open failed")) {
        return InstallFailure::Damaged;
    }
    // This is a substring search, because the error text may wrap the system's message in its own
    // words. Codes are tried in this order, so when two messages appear, ENOSPC wins over EACCES.
    for (int code : {ENOSPC, EDQUOT, EACCES, EPERM, EROFS, EIO}) {
        const std::string text = std::strerror(code);
        if (err.find(text) != std::string::npos) {
            detail = text;
            return InstallFailure::Disk;
        }
    }
    return InstallFailure::Other;
}
