/*
 * Picks an installed voice for a language tag. Tags on both sides are normalised, so "de-AT" and
 * "de_at" compare equal. The first voice with the same language and region wins at once. Failing
 * that, the first voice that shares only the primary language is used.
 */
#include "voices/voicelanguage.h"

#include <algorithm>
#include <cctype>

namespace {

// "de-AT" and "de_at" alike: lower case, underscores, no surrounding blanks.
std::string languageKey(const std::string& language) {
    // "  de-AT " becomes "de_at".
    std::string key;
    for (const char c : language) {
        if (c == '-') {
            key += '_';
        } else if (!std::isspace(static_cast<unsigned char>(c))) {
            key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return key;
}

// "de_at" gives "de"; a key without '_' is returned whole.
std::string primary(const std::string& key) {
    return key.substr(0, key.find('_'));
}

} // namespace

bool voiceForLanguage(const std::vector<LocalVoice>& voices, const std::string& language, LocalVoice& voice) {
    const std::string wanted = languageKey(language);
    if (wanted.empty()) {
        return false;
    }
    const LocalVoice* sameLanguage = nullptr;
    for (const LocalVoice& v : voices) {
        const std::string lang = languageKey(v.lang);
        if (lang == wanted) {
            voice = v;
            return true;
        }
        // Only the first voice of the same language is kept, so list order decides the fallback.
        if (!sameLanguage && primary(lang) == primary(wanted)) {
            sameLanguage = &v;
        }
    }
    if (sameLanguage) {
        voice = *sameLanguage;
    }
    return sameLanguage != nullptr;
}
