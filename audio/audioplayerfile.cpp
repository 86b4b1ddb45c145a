/*
 * Forwards raw byte reads to the wrapped file, reinterpreting the buffer.
 */
#include "audio/audioplayerfile.h"

int64_t AudioPlayerFile::read(unsigned char* dst, int64_t bytes) {
    return file_.read(reinterpret_cast<char*>(dst), bytes);
}
