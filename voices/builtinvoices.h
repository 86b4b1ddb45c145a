#pragma once
// The voices that need no download: espeak-ng's own synthesis, one voice per language it speaks,
// named "espeak-" and its language (for example "espeak-en-us"), speaker 0, 22050 Hz. Basic in
// sound, but there from the first start, offline.

#include "voices/localvoices.h"

#include <string>
#include <vector>

// True for a uid of this kind (its prefix), whether or not espeak-ng has such a voice.
bool isBuiltinVoiceUid(const std::string& uid);

// The espeak-ng voice a built-in uid speaks with: "en-us" for "espeak-en-us".
std::string builtinEspeakVoice(const std::string& uid);

// Every built-in voice, sorted by its language's shown name; read from espeak-ng's data folder
// (eSpeakDataPath) once per process. Their mtime is 0 and they have no model or configuration file.
std::vector<LocalVoice> builtinVoices();

// The built-in voice of uid; only speaker 0 exists. `voice` keeps its seq.
bool findBuiltinVoice(const std::string& uid, int spk, LocalVoice& voice);

// The version of the espeak-ng library in use ("1.51").
std::string espeakVersion();

// True when espeak-ng reads the Chinese script of voices in lang (Mandarin "zh", "cmn" or Cantonese
// "yue") as English words: every version before 1.52.
bool chineseNeedsNewerEspeak(const std::string& lang);
