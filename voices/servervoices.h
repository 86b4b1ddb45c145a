#pragma once
// The online voice catalogue: languages, voices per language, speaker samples, and installing a
// speaker into the local store. Two sources serve the same records and operations: a catalogue
// server when PARLONA_CATALOG_URL is set, otherwise the public Piper voice collection (its index
// fetched once per start and kept in the user's cache, which serves the lists when offline).

#include "voices/voicerecord.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class ServerCanceler;

// One language of the catalogue; seq counts from 1 in server order.
struct ServerVoiceLang {
    int32_t seq = 0;
    std::string lang;
    std::string name;
    std::string native;
};

using InstallProgress = std::function<void(int percent, const std::string& text)>;

// How the public collection's lists were obtained, for a notice on the voices page.
struct VoiceIndexStatus {
    bool fromCache = false;   // the refresh failed: the lists come from the copy fetched at fetchedAt
    int64_t fetchedAt = 0;    // when the lists in use were fetched (Unix seconds); 0 before any
    std::string refreshError; // why the last refresh failed; empty when it worked
};

// The catalogue's languages and one language's speakers. A cancel through canceler ends a fetch in
// progress (false with the transfer's "aborted" text).
bool serverVoiceLangs(std::vector<ServerVoiceLang>& out, std::string& err,
                      ServerCanceler* canceler = nullptr);
bool serverVoices(const std::string& lang, std::vector<ServerVoice>& out, std::string& err,
                  ServerCanceler* canceler = nullptr);

// A uid names one folder of the voice store: not empty, not "." or "..", no separator or NUL.
bool isSafeVoiceUid(const std::string& uid);

// Where the sample of (uid, spk) is cached, in the user's cache folder (made when missing); "" when
// there is no cache folder.
std::string voiceSamplePath(const std::string& uid, int spk);
// The cached sample, fetched first when missing; "" when it could not be fetched.
std::string downloadServerVoiceSample(const std::string& uid, int spk, std::string& err,
                                      ServerCanceler* canceler);

// Downloads (unless present), unpacks (unless installed) and describes one speaker.
bool installServerVoice(const ServerVoice& voice, std::string& err, const InstallProgress& progress,
                        ServerCanceler* canceler);
// Installs a ".pnvoice" package file: the model (unless present) and the header's speaker.
bool importServerVoice(const std::string& package, std::string& err, const InstallProgress& progress,
                       ServerCanceler* canceler);
// Writes a speaker descriptor through a ".tmp" sibling; an existing descriptor is kept.
bool saveSpkConf(const std::string& path, const std::string& text, std::string& err);

// The public collection's list status (not waiting: safe on the interface thread).
VoiceIndexStatus voiceIndexStatus();
// Fetches the public collection's index again now; on failure the lists in use stay (and say so). A
// cancelled refresh changes nothing.
bool refreshVoiceIndex(std::string& err, ServerCanceler* canceler = nullptr);
