#pragma once
// The long-lived conversion worker, `parlona --convert --serve`.

#include <cstdint>
#include <string>

// The long-lived conversion worker (`--convert --serve`): reads requests one after another and
// answers each with a framed reply on standard output, keeping recently used voices loaded. It ends
// with status 0 at the end of its input or after an idle time, with 1 when the input loses its
// framing (the reply says why).
struct TTSServeOptions {
    int idleExitMs = 10 * 60 * 1000;
    int64_t voiceMemoryBytes = int64_t(512) << 20;
    int threads = 1; // intra-op threads of each loaded voice
};
// Options after `--convert --serve`: --idle-exit-ms N, --voice-memory BYTES, --threads N.
bool tts_parse_serve_options(int argc, char* argv[], TTSServeOptions& options, std::string& error);
int tts_convert_serve(const TTSServeOptions& options);
// Parses argv[3...] and serves; a bad option is reported on standard error with status 1.
int tts_convert_serve_main(int argc, char* argv[]);
