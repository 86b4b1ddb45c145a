#pragma once
// Where the user's home, the application data, the voice store, the projects and the bundled
// resources are. All paths are UTF-8; the folders marked below are created when missing.

#include <string>

std::string homeDir();
std::string sysTempDir();  // empty on error
std::string appDataRoot(); // XDG data home on Linux, "Library/Application Support" on macOS
std::string appDataDir();  // created
// The environment variable that names another voice store, for this process and the workers it starts.
constexpr const char* kVoicesDirVariable = "PARLONA_VOICES_DIR";
// The named store when the variable is set (not created), otherwise the user's own (created).
std::string voicesRoot();
std::string projectsDir(); // created
// The user's cache, created and private to the user (0700): $XDG_CACHE_HOME/parlona_text2speech_mac
// (default ~/.cache/...) on Linux, the per-user temporary folder on macOS. Empty when it cannot be made.
std::string cacheDir();
std::string eSpeakDataPath();
std::string tashkeelModelPath();

// The folder of the running executable (the bundle's "MacOS" folder, or the build's bin/).
std::string executableDir();
