/*
 * Decides whether an update server's reply names a download page for a newer version. It also
 * builds, from a base address, the addresses that the update check and the About box use.
 */
#include "models/updatenotice.h"

#include "common/stringformat.h"
#include "models/productinfo.h"
#include "voices/serverurls.h"

#include <QString>

namespace {

bool isOneWord(const QString& text) {
    for (const QChar c : text) {
        if (c.isSpace() || c.category() == QChar::Other_Control) {
            return false;
        }
    }
    return !text.isEmpty();
}

} // namespace

// The cheap tests on the raw bytes come first: a body that is too large, or that has no
// "/download/", is refused before any decoding.
QUrl obsoleteVersionPage(const std::string& body) {
    if (body.size() > static_cast<size_t>(kMaxUpdateAnswerBytes) ||
        body.find("/download/") == std::string::npos) {
        return QUrl();
    }
    const QString address = QString::fromUtf8(body.data(), static_cast<int>(body.size())).trimmed();
    if (!isOneWord(address)) {
        return QUrl();
    }
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        return QUrl();
    }
    return url;
}

// The variable only switches the service on; the address itself comes from updateBaseUrl.
std::string configuredUpdateServer() {
    return qEnvironmentVariableIsEmpty("PARLONA_UPDATE_URL") ? std::string() : updateBaseUrl();
}

std::string updateCheckAddress(const std::string& baseUrl) {
    return updatePageAddress(baseUrl) + "&q=1";
}

std::string updatePageAddress(const std::string& baseUrl) {
    return baseUrl + string_format("check_update.php?pid=%s&ver=%d", PROD_UID, PROD_VERID);
}
