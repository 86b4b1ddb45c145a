#include "tts/engine/phonemizer.h"

#include "tts/engine/clauseend.h"
#include "tts/engine/espeaklimits.h"
#include "tts/engine/utf8.h"
#include "tts/engine/voiceconfig.h"

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

struct Espeak {
    std::mutex mu;
    bool ready = false;
    std::string dataPath; // as initialised; empty: the library default
    std::string voice;    // currently selected
    // espeak-ng hands out the phonemes it speaks only while it also writes them to a trace stream.
    std::FILE* traceSink = nullptr;
    std::vector<std::string>* spoken = nullptr; // collects the phonemes of each clause during synthesis
};

Espeak& espeak() {
    static Espeak* e = new Espeak;
    return *e;
}

int collectClausePhonemes(const char* phonemes) {
    Espeak& e = espeak();
    if (e.spoken) {
        e.spoken->emplace_back(phonemes ? phonemes : "");
    }
    return 0;
}

int ignoreAudio(short*, int, espeak_EVENT*) {
    return 0;
}

std::string statusText(espeak_ng_STATUS status) {
    char buf[512] = {};
    espeak_ng_GetStatusCodeMessage(status, buf, sizeof(buf));
    return buf;
}

bool startLocked(Espeak& e, const std::string& dataPath, std::string& err) {
    if (e.ready && e.dataPath == dataPath) {
        return true;
    }
    if (e.ready) {
        espeak_ng_Terminate();
        e.ready = false;
        e.voice.clear();
    }
    espeak_ng_InitializePath(dataPath.empty() ? nullptr : dataPath.c_str());
    espeak_ng_ERROR_CONTEXT context = nullptr;
    espeak_ng_STATUS status = espeak_ng_Initialize(&context);
    if (context) {
        espeak_ng_ClearErrorContext(&context);
    }
    if (status == ENS_OK) {
        status = espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, 0, nullptr);
    }
    if (status != ENS_OK) {
        err = "espeak-ng could not start with the data folder " +
              (dataPath.empty() ? "(default)" : dataPath) + ": " + statusText(status);
        return false;
    }
    if (!e.traceSink) {
        e.traceSink = std::fopen("/dev/null", "w");
    }
    espeak_SetSynthCallback(ignoreAudio);
    espeak_SetPhonemeCallback(collectClausePhonemes);
    if (e.traceSink) {
        espeak_SetPhonemeTrace(espeakPHONEMES_IPA, e.traceSink);
    }
    e.ready = true;
    e.dataPath = dataPath;
    return true;
}

bool selectVoiceLocked(Espeak& e, const std::string& voice, std::string& err) {
    if (!e.ready) {
        err = "espeak-ng is not initialised";
        return false;
    }
    if (e.voice == voice) {
        return true;
    }
    if (espeak_SetVoiceByName(voice.c_str()) != EE_OK) {
        espeak_VOICE wanted{};
        wanted.languages = voice.c_str();
        if (espeak_SetVoiceByProperties(&wanted) != EE_OK) {
            err = "espeak-ng voice not found: " + voice;
            return false;
        }
    }
    e.voice = voice;
    return true;
}

// Piper's phonemes are in NFD: a precomposed character like ç is its base letter and a mark.
std::u32string nfdCodePoints(const icu::UnicodeString& source) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    icu::UnicodeString normal = U_SUCCESS(status) ? nfd->normalize(source, status) : source;
    if (U_FAILURE(status)) {
        normal = source;
    }
    std::u32string out;
    for (int32_t i = 0; i < normal.length(); i = normal.moveIndex32(i, 1)) {
        out.push_back(static_cast<char32_t>(normal.char32At(i)));
    }
    return out;
}

// espeak-ng marks words of another language as "(en)" ... "(de)"; the voices never saw them. Like
// Piper, an unclosed mark drops the rest of the clause.
std::u32string withoutLanguageMarks(const std::u32string& in) {
    std::u32string out;
    out.reserve(in.size());
    bool inMark = false;
    for (char32_t c : in) {
        if (inMark) {
            inMark = c != U')';
        } else if (c == U'(') {
            inMark = true;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Drops the last code point of a UTF-8 span (espeak reads one character past the clause end).
size_t withoutLastCodePoint(const char* begin, size_t len) {
    while (len > 0) {
        --len;
        if ((static_cast<unsigned char>(begin[len]) & 0xC0) != 0x80) {
            break;
        }
    }
    return len;
}

struct Clause {
    std::u32string text; // what espeak-ng read for it
    bool atTextEnd = false;
    std::string phonemes;
};

// espeak-ng's own split of the text into clauses, with the phonemes it translates each to.
std::vector<Clause> translatedClauses(const std::string& text) {
    std::vector<Clause> clauses;
    const char* const textEnd = text.c_str() + text.size();
    const void* pos = text.c_str();
    const char* clauseStart = text.c_str();
    while (pos) {
        const char* phonemes = espeak_TextToPhonemes(&pos, espeakCHARS_UTF8, espeakPHONEMES_IPA);
        // A position outside the rest of the text ends the reading rather than reading past it.
        const char* next = espeakClauseEnd(clauseStart, textEnd, pos);
        if (pos && next != pos) {
            pos = nullptr;
        }
        size_t len = static_cast<size_t>(next - clauseStart);
        if (pos) {
            len = withoutLastCodePoint(clauseStart, len);
        }
        clauses.push_back(
            {utf8ToU32(std::string(clauseStart, len)), pos == nullptr, phonemes ? phonemes : ""});
        clauseStart += len;
    }
    return clauses;
}

// The phonemes of each clause as espeak-ng speaks them: after intonation, which settles the stress
// of a clause without one and the tones of tone languages (Vietnamese 1, Mandarin 5). Empty when
// synthesis fails.
std::vector<std::string> spokenClauses(Espeak& e, const std::string& text) {
    std::vector<std::string> clauses;
    if (!e.traceSink) {
        return clauses;
    }
    // Speed changes durations only; faster speech leaves less audio to generate, up to 450 words a
    // minute where espeak-ng switches to a slower way of speeding up.
    espeak_SetParameter(espeakRATE, 400, 0);
    e.spoken = &clauses;
    const espeak_ERROR result =
        espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
    e.spoken = nullptr;
    if (result != EE_OK) {
        clauses.clear();
    }
    return clauses;
}

// Starts espeak-ng on the data folder and selects the voice; the caller holds e.mu.
bool startVoiceLocked(Espeak& e, const std::optional<std::filesystem::path>& dataPath,
                      const std::string& voice, std::string& err) {
    if (dataPath) {
        std::error_code ec;
        if (!std::filesystem::is_directory(*dataPath, ec)) {
            err = "espeak-ng data folder not found: " + dataPath->string();
            return false;
        }
    }
    return startLocked(e, dataPath ? dataPath->string() : std::string(), err) &&
           selectVoiceLocked(e, voice, err);
}

} // namespace

bool espeakPrepare(const std::optional<std::filesystem::path>& dataPath, const std::string& voice,
                   std::string& err) {
    Espeak& e = espeak();
    std::lock_guard<std::mutex> lock(e.mu);
    return startVoiceLocked(e, dataPath, voice, err);
}

bool espeakPhonemes(const std::string& input, const std::string& voice,
                    std::vector<std::u32string>& sentences, std::string& err) {
    sentences.clear();
    // espeak-ng stops at a NUL byte; both of its passes must see the same text, within its limits.
    const std::string text = espeakSafeText(input.substr(0, input.find('\0')));
    Espeak& e = espeak();
    std::lock_guard<std::mutex> lock(e.mu);
    if (!selectVoiceLocked(e, voice, err)) {
        return false;
    }
    std::vector<Clause> clauses = translatedClauses(text);
    const std::vector<std::string> spoken = spokenClauses(e, text);
    // Both passes read the text with the same clause reader; should they ever split it differently,
    // the translated phonemes (stress and tones before intonation) are still close.
    if (spoken.size() == clauses.size()) {
        for (size_t i = 0; i < clauses.size(); ++i) {
            clauses[i].phonemes = spoken[i];
        }
    }

    std::u32string* current = nullptr;
    for (const Clause& clause : clauses) {
        if (!current) {
            sentences.emplace_back();
            current = &sentences.back();
        }
        current->append(withoutLanguageMarks(nfdCodePoints(icu::UnicodeString::fromUTF8(clause.phonemes))));
        const ClauseEnd end = clauseEnd(clause.text, clause.atTextEnd);
        current->append(end.punctuation);
        if (end.endsSentence) {
            current = nullptr;
        }
    }
    return true;
}

std::u32string textPhonemes(const std::string& text) {
    return nfdCodePoints(icu::UnicodeString::fromUTF8(text).toLower(icu::Locale::getRoot()));
}

std::vector<int64_t> phonemesToIds(const std::u32string& phonemes, const PhonemeConfig& config) {
    const std::vector<int64_t>& bos = config.idMap.at(U'^');
    const std::vector<int64_t>& pad = config.idMap.at(U'_');
    const std::vector<int64_t>& eos = config.idMap.at(U'$');
    std::vector<int64_t> ids(bos);
    ids.insert(ids.end(), pad.begin(), pad.end());
    auto add = [&](char32_t phoneme) {
        const auto it = config.idMap.find(phoneme);
        if (it == config.idMap.end()) {
            return;
        }
        ids.insert(ids.end(), it->second.begin(), it->second.end());
        ids.insert(ids.end(), pad.begin(), pad.end());
    };
    for (char32_t p : phonemes) {
        const auto mapped = config.phonemeMap.find(p);
        if (mapped == config.phonemeMap.end()) {
            add(p);
            continue;
        }
        for (char32_t q : mapped->second) {
            add(q);
        }
    }
    ids.insert(ids.end(), eos.begin(), eos.end());
    return ids;
}

bool phonemizeToIds(const std::string& text, const PhonemeConfig& config,
                    std::vector<std::vector<int64_t>>& ids, std::string& err) {
    ids.clear();
    std::vector<std::u32string> sentences;
    if (config.textPhonemes) {
        sentences.push_back(textPhonemes(text));
    } else if (!espeakPhonemes(text, config.espeakVoice, sentences, err)) {
        return false;
    }
    for (const std::u32string& s : sentences) {
        ids.push_back(phonemesToIds(s, config));
    }
    return true;
}

bool espeakSpeak(const std::optional<std::filesystem::path>& dataPath, const std::string& voice,
                 const std::string& text, int wordsPerMinute, std::vector<int16_t>& samples,
                 std::string& err) {
    Espeak& e = espeak();
    std::lock_guard<std::mutex> lock(e.mu);
    if (!startVoiceLocked(e, dataPath, voice, err)) {
        return false;
    }
    if (espeak_ng_GetSampleRate() != kEspeakSpeechRate) {
        err = "espeak-ng voice " + voice + " does not speak at 22050 Hz";
        return false;
    }
    // The audio goes to this call's samples only; phoneme runs keep discarding theirs.
    static std::vector<int16_t>* sink = nullptr;
    sink = &samples;
    espeak_SetSynthCallback([](short* wav, int count, espeak_EVENT*) {
        if (sink && wav && count > 0) {
            sink->insert(sink->end(), wav, wav + count);
        }
        return 0;
    });
    espeak_SetParameter(espeakRATE, wordsPerMinute, 0);
    const espeak_ERROR result =
        espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
    espeak_SetSynthCallback(ignoreAudio);
    sink = nullptr;
    if (result != EE_OK) {
        err = "espeak-ng could not speak the text";
        return false;
    }
    return true;
}
