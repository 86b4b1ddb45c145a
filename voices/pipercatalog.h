#pragma once
// The public Piper voice collection as a catalogue source: the operations of servervoices.h when no
// catalogue server is chosen.

#include "voices/piperindex.h"
#include "voices/servervoices.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class ServerCanceler;

// The index in use: fetched once per start (retried at most once a minute after a failure), else the
// copy in the user's cache. Null with err when there is neither, or when a fetch it needed was cancelled.
std::shared_ptr<const PiperIndex> currentPiperIndex(std::string& err, ServerCanceler* canceler = nullptr);

bool piperVoiceLangs(std::vector<ServerVoiceLang>& out, std::string& err, ServerCanceler* canceler);
bool piperVoices(const std::string& lang, std::vector<ServerVoice>& out, std::string& err,
                 ServerCanceler* canceler);
std::string downloadPiperVoiceSample(const std::string& uid, int spk, std::string& err,
                                     ServerCanceler* canceler);
// Downloads the model and its configuration of voice uid (each checked by size and MD5, resumable)
// into a folder beside the store and renames it to voiceDir. Speaker descriptors are the caller's.
bool fetchPiperVoice(const std::string& uid, const std::filesystem::path& voiceDir, std::string& err,
                     const InstallProgress& progress, ServerCanceler* canceler);
