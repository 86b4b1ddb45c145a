/*
 * Stores converted sentences as WAV files in one folder, each named by the SHA-1 hex of what
 * decides its sound. find refreshes a file's modification time on every hit, and prune uses that
 * time as the last use: when the folder's total size is over the cap, it deletes files from the
 * oldest down until the total fits. store moves a finished file in by renaming it.
 */
#include "tts/sentencecache.h"

#include "common/stringformat.h"
#include "common/tsfsys.h"
#include "project/projectdb.h"
#include "voices/localvoices.h"

#include <QCryptographicHash>

#include <algorithm>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Moves on whenever the engine would speak the same input differently, so older audio is not reused.
const char* const kEngineRevision = "piper-onnx-1";

} // namespace

SentenceCache::SentenceCache(fs::path folder, uintmax_t capBytes)
    : folder_(std::move(folder)), capBytes_(capBytes) {}

std::string SentenceCache::key(const LocalVoice& voice, float speed, const std::string& preparedSentence) {
    // Newlines separate the fields so that neighbouring values cannot run together. Speed uses
    // three decimals, so 1.0 and 1.0004 give the same key while 1.0 and 1.001 do not.
    const std::string identity = string_format("%s\n%s\n%d\n%.3f\n", kEngineRevision, voice.uid.c_str(),
                                               voice.spk, static_cast<double>(speed)) +
                                 trim_text(preparedSentence);
    return QCryptographicHash::hash(QByteArray::fromStdString(identity), QCryptographicHash::Sha1)
        .toHex()
        .toStdString();
}

fs::path SentenceCache::fileOf(const std::string& key) const {
    return folder_ / (key + ".wav");
}

fs::path SentenceCache::find(const std::string& key) const {
    const fs::path file = fileOf(key);
    std::error_code ec;
    if (!tsfsys::exists(file, ec)) {
        return {};
    }
    // The modification time stands for the last use. If setting it fails, the file is still
    // returned and just ages sooner.
    fs::last_write_time(file, fs::file_time_type::clock::now(), ec);
    return file;
}

bool SentenceCache::store(const std::string& key, const fs::path& wav) {
    std::error_code ec;
    tsfsys::createDirectories(folder_, ec);
    // A rename, so on success the file is no longer at `wav`.
    tsfsys::rename(wav, fileOf(key), ec);
    return !ec;
}

void SentenceCache::prune() const {
    struct Entry {
        fs::path path;
        uintmax_t size;
        fs::file_time_type used;
    };
    std::vector<Entry> entries;
    uintmax_t total = 0;
    std::error_code ec;
    // Files whose size or time cannot be read count toward neither the list nor the total, so they
    // are never removed. An error while iterating ends the listing.
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code fileEc;
        const uintmax_t size = it->file_size(fileEc);
        const fs::file_time_type used = it->last_write_time(fileEc);
        if (!fileEc) {
            entries.push_back({it->path(), size, used});
            total += size;
        }
    }
    if (total <= capBytes_) {
        return;
    }
    // Oldest first. The total only drops when a removal succeeds, so a file that cannot be removed
    // is passed over and the next one is tried.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.used < b.used; });
    for (const Entry& e : entries) {
        if (total <= capBytes_) {
            break;
        }
        std::error_code removeEc;
        if (tsfsys::remove(e.path, removeEc)) {
            total -= e.size;
        }
    }
}
