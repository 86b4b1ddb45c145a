#pragma once
// Base addresses of the voice catalogues and the update server, each ending in "/".
// PARLONA_CATALOG_URL chooses a catalogue server; without it voices come from the public Piper voice
// collection, whose address PARLONA_VOICES_INDEX_URL replaces (for mirrors). PARLONA_UPDATE_URL
// replaces the update server's.

#include <string>

// The port the catalogue server listens on unless told otherwise; the built-in catalogue address
// points at it on this machine.
constexpr int kDefaultCatalogPort = 8571;

// The public Piper voice collection: the index "voices.json" and every file below it.
constexpr const char* kPublicVoicesBaseUrl = "https://huggingface.co/rhasspy/piper-voices/resolve/main/";

std::string catalogBaseUrl();
std::string updateBaseUrl();

// True when PARLONA_CATALOG_URL names a catalogue server to use instead of the public collection.
bool catalogServerChosen();
// The collection's index file, and the base its file paths are relative to. PARLONA_VOICES_INDEX_URL
// may name the index file itself (ending in ".json") or the folder that holds "voices.json".
std::string voicesIndexUrl();
std::string voicesBaseUrl();
