/*
 * Builds, with libarchive, the zip of one voice and the header that precedes it in a package
 * download. buildVoiceArchive reuses a cached zip that is not older than the model and config.
 * Otherwise writeArchive writes a ".tmp" file that is then renamed into place, so a partly written
 * zip is never left under the final name. packageHeader describes one speaker as JSON, and
 * packagePrefix puts that text's length in front of it.
 */
#include "tools/catalogserver/packagebuilder.h"

#include "common/jsonobject.h"

#include <archive.h>
#include <archive_entry.h>

#include <fstream>
#include <memory>
#include <vector>

namespace fs = std::filesystem;

namespace {

// These deleters free the writer and its entries on every early return as well.
struct WriterDeleter {
    void operator()(archive* a) const { archive_write_free(a); }
};
struct EntryDeleter {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};

// Falls back to a fixed text when libarchive gives no message.
std::string archiveError(archive* a) {
    const char* text = archive_error_string(a);
    return text ? text : "archive write failed";
}

bool addFile(archive* zip, const fs::path& source, const std::string& name, std::string& err) {
    std::error_code ec;
    // The size is read before the header because the zip entry declares its size up front.
    const auto size = fs::file_size(source, ec);
    std::ifstream in(source, std::ios::binary);
    if (ec || !in) {
        err = "cannot read " + source.string();
        return false;
    }
    std::unique_ptr<archive_entry, EntryDeleter> entry(archive_entry_new());
    archive_entry_set_pathname(entry.get(), name.c_str());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), 0644);
    archive_entry_set_size(entry.get(), static_cast<la_int64_t>(size));
    if (archive_write_header(zip, entry.get()) != ARCHIVE_OK) {
        err = archiveError(zip);
        return false;
    }
    std::vector<char> buffer(262144);
    // The last partial read fails the stream but leaves gcount above 0, so the tail is still
    // written. A 600000-byte file goes out as 262144, 262144 and 75712 bytes.
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
        if (archive_write_data(zip, buffer.data(), static_cast<size_t>(in.gcount())) < 0) {
            err = archiveError(zip);
            return false;
        }
    }
    return true;
}

// The zip always holds "uid/", "uid/uid.onnx" and "uid/uid.onnx.json", whatever the source files
// are called. The archive only counts as written once close succeeds.
bool writeArchive(const CatalogVoice& voice, const fs::path& target, std::string& err) {
    std::unique_ptr<archive, WriterDeleter> zip(archive_write_new());
    archive_write_set_format_zip(zip.get());
    archive_write_zip_set_compression_deflate(zip.get());
    if (archive_write_open_filename(zip.get(), target.c_str()) != ARCHIVE_OK) {
        err = archiveError(zip.get());
        return false;
    }
    std::unique_ptr<archive_entry, EntryDeleter> dir(archive_entry_new());
    archive_entry_set_pathname(dir.get(), (voice.uid + "/").c_str());
    archive_entry_set_filetype(dir.get(), AE_IFDIR);
    archive_entry_set_perm(dir.get(), 0755);
    if (archive_write_header(zip.get(), dir.get()) != ARCHIVE_OK) {
        err = archiveError(zip.get());
        return false;
    }
    if (!addFile(zip.get(), voice.modelPath, voice.uid + "/" + voice.uid + ".onnx", err) ||
        !addFile(zip.get(), voice.configPath, voice.uid + "/" + voice.uid + ".onnx.json", err)) {
        return false;
    }
    if (archive_write_close(zip.get()) != ARCHIVE_OK) {
        err = archiveError(zip.get());
        return false;
    }
    return true;
}

} // namespace

fs::path buildVoiceArchive(const CatalogVoice& voice, const fs::path& archiveDir, std::string& err) {
    const fs::path target = archiveDir / (voice.uid + ".zip");
    std::error_code ec;
    // A model newer than its archive (replaced in the folder) gets a fresh one.
    if (fs::exists(target, ec) &&
        fs::last_write_time(target, ec) >= fs::last_write_time(voice.modelPath, ec) &&
        fs::last_write_time(target, ec) >= fs::last_write_time(voice.configPath, ec)) {
        return target;
    }
    fs::create_directories(archiveDir, ec);
    // The temporary file sits beside the target, so the rename stays within one folder.
    const fs::path tmp = target.string() + ".tmp";
    if (!writeArchive(voice, tmp, err)) {
        fs::remove(tmp, ec);
        return fs::path();
    }
    fs::rename(tmp, target, ec);
    if (ec) {
        err = "cannot store " + target.string() + ": " + ec.message();
        return fs::path();
    }
    return target;
}

// The field names match the voices.php columns except size, and both favourite counts are always
// 0.
std::string packageHeader(const CatalogVoice& voice, const CatalogSpeaker& speaker,
                          const SpeakerStats& stats) {
    std::string text = JSONObject::newObject()
                           .set("uid", voice.uid)
                           .set("spk", speaker.spk)
                           .set("lang", voice.lang)
                           .set("eng", voice.eng)
                           .set("native", voice.native)
                           .set("name", voice.name)
                           .set("user_name", speaker.userName)
                           .set("sex", speaker.sex)
                           .set("quality", voice.quality)
                           .set("downloaded", stats.downloaded)
                           .set("clicked", stats.clicked)
                           .set("fav_amount", 0)
                           .set("fav_persons", 0)
                           .toString();
    return text;
}

// Four little-endian length bytes come first: a 300-byte header gives 0x2C 0x01 0x00 0x00 and then
// the text.
std::string packagePrefix(const std::string& header) {
    const auto n = static_cast<uint32_t>(header.size());
    std::string out;
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<char>((n >> shift) & 0xff));
    }
    return out + header;
}
