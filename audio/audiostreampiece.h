#pragma once
// Reads a sound file into samples for an AudioStream: decoded, mixed down to mono, from a frame on.

#include <QString>

#include <cstdint>
#include <vector>

// The file's frames from skipFrames on, as mono float. Fails with the player's reason ("Can not open
// WAV File!" and the file's error text) when the file cannot be opened, does not decode, or is not at
// the stream's rate.
bool readStreamPiece(const QString& path, int sampleRate, int64_t skipFrames, std::vector<float>& out,
                     QString& error);
