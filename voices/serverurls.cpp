/*
 * Builds server addresses from environment variables, falling back to built-in values; a variable
 * that is set but empty counts as unset. The catalogue and update bases always end in "/". The
 * voice index setting may name either the index file or its folder, and both the index address and
 * the base for relative paths are derived from that one setting.
 */
#include "voices/serverurls.h"

#include "common/stringformat.h"

#include <cstdlib>

namespace {

// An empty address stays empty rather than becoming "/".
std::string withSlash(std::string url) {
    if (!url.empty() && url.back() != '/') {
        url += '/';
    }
    return url;
}

std::string fromEnv(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return withSlash(value && *value ? std::string(value) : fallback);
}

// No slash is added here, because the setting may name a file.
std::string indexSetting() {
    const char* value = std::getenv("PARLONA_VOICES_INDEX_URL");
    return value && *value ? std::string(value) : std::string(kPublicVoicesBaseUrl);
}

// The address must be longer than ".json", so ".json" on its own does not count as naming a file.
bool namesAFile(const std::string& url) {
    const std::string suffix = ".json";
    return url.size() > suffix.size() && url.compare(url.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

std::string catalogBaseUrl() {
    return fromEnv("PARLONA_CATALOG_URL", string_format("http://127.0.0.1:%d/", kDefaultCatalogPort));
}

// No update service is run for this build; the name can never resolve, so the check stays quiet.
std::string updateBaseUrl() {
    return fromEnv("PARLONA_UPDATE_URL", "https://updates.parlona.invalid/");
}

bool catalogServerChosen() {
    const char* value = std::getenv("PARLONA_CATALOG_URL");
    return value && *value;
}

std::string voicesIndexUrl() {
    const std::string setting = indexSetting();
    // Example: the setting "a/b" gives "a/b/voices.json", while "a/b/x.json" is used unchanged.
    return namesAFile(setting) ? setting : withSlash(setting) + "voices.json";
}

std::string voicesBaseUrl() {
    const std::string setting = indexSetting();
    // Example: "a/b/x.json" gives the base "a/b/", everything up to and including the last slash.
    return namesAFile(setting) ? setting.substr(0, setting.rfind('/') + 1) : withSlash(setting);
}
