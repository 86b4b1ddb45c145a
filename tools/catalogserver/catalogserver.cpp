/*
 * Serves a catalog of voices over HTTP with cpp-httplib: a language list, a table of speakers per
 * language, audio samples and downloadable packages. The constructor registers each route as a
 * lambda that forwards to a method of Impl, which holds the voice list, the options, the server
 * and the counters. bind must succeed before run, since run only calls listen_after_bind. Requests
 * that name a voice go through lookup, which checks the uid and speaker number and writes its own
 * 404 when they fail. Packages stream as a length-prefixed JSON header followed by the zip that
 * buildVoiceArchive keeps in the cache folder.
 */
#include "tools/catalogserver/catalogserver.h"

#include "common/jsonobject.h"
#include "tools/catalogserver/packagebuilder.h"
#include "tools/catalogserver/samplemaker.h"

#include <httplib.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <set>

namespace fs = std::filesystem;

namespace {

// Column names of the voices.php table, in the order voiceList appends each row's cells; both must
// change together.
const char* const kColumns[] = {"uid",     "lang",       "eng",         "native",  "spk",
                                "name",    "user_name",  "sex",         "quality", "downloaded",
                                "clicked", "fav_amount", "fav_persons", "size"};

// Accepts only 1 to 6 decimal digits, so stoi never sees a sign, a space or a value beyond int
// range: "007" gives 7, while "", "-1" and "1e3" give false and leave spk untouched.
bool parseSpeaker(const std::string& text, int& spk) {
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    spk = std::stoi(text);
    return true;
}

// One stderr line, prefixed with the local time and flushed at once.
void logLine(const std::string& text) {
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", std::localtime(&now));
    std::fprintf(stderr, "%s %s\n", stamp, text.c_str());
    std::fflush(stderr);
}

// Sets the status and a plain-text body with a trailing newline; every caller returns right after
// it.
void fail(httplib::Response& res, int status, const std::string& text) {
    res.status = status;
    res.set_content(text + "\n", "text/plain");
}

} // namespace

struct CatalogServer::Impl {
    std::vector<CatalogVoice> voices;
    CatalogServerOptions options;
    httplib::Server http;
    // Guards both counter maps, which request handlers read and bump.
    std::mutex statsMutex;
    std::map<std::string, int> downloads;              // by uid
    std::map<std::pair<std::string, int>, int> clicks; // by (uid, spk)
    // Held while a sample is generated, so at most one generation runs at a time.
    std::mutex sampleMutex;
    // Held while an archive is checked or built, so two downloads never write the same zip.
    std::mutex archiveMutex;

    // Linear search that returns the first match; scanVoiceFolder keeps uids unique, so at most
    // one voice can match.
    const CatalogVoice* findVoice(const std::string& uid) const {
        for (const CatalogVoice& v : voices) {
            if (v.uid == uid) {
                return &v;
            }
        }
        return nullptr;
    }

    // The voice and speaker a request names by its "uid" and "spk" values; null after an error answer.
    const CatalogSpeaker* lookup(const std::string& uid, const std::string& spkText, httplib::Response& res,
                                 const CatalogVoice*& voice) const {
        // A uid that fails isServableUid is never searched, and spk is only parsed once the voice
        // is found. A bad uid and a non-numeric spk give the same "unknown voice" answer; a known
        // uid with an absent speaker such as "9" gives "unknown speaker".
        int spk = 0;
        voice = isServableUid(uid) ? findVoice(uid) : nullptr;
        if (!voice || !parseSpeaker(spkText, spk)) {
            fail(res, 404, "unknown voice");
            return nullptr;
        }
        const CatalogSpeaker* speaker = voice->speaker(spk);
        if (!speaker) {
            fail(res, 404, "unknown speaker");
        }
        return speaker;
    }

    // operator[] inserts zero entries for keys not seen yet, so an untouched speaker reads as {0,
    // 0} and adds one entry to each map.
    SpeakerStats stats(const std::string& uid, int spk) {
        std::lock_guard<std::mutex> lock(statsMutex);
        return SpeakerStats{downloads[uid], clicks[{uid, spk}]};
    }

    void langs(httplib::Response& res) const {
        // emplace keeps the first voice seen for each code, so the English and native names come
        // from the earliest voice with that code in scan order. The map also sorts the output by
        // code.
        std::map<std::string, const CatalogVoice*> byCode;
        for (const CatalogVoice& v : voices) {
            byCode.emplace(v.lang, &v);
        }
        JSONObject list = JSONObject::newArray();
        for (const auto& entry : byCode) {
            list.append(JSONObject::newObject()
                            .set("lang", entry.first)
                            .set("name", entry.second->eng)
                            .set("native", entry.second->native));
        }
        res.set_content(list.toString(), "application/json");
    }

    // Answers {"cols": [...], "rows": [...]} with one row per speaker of every voice whose lang
    // equals the query exactly; a missing or unknown lang gives an empty rows list.
    void voiceList(const std::string& lang, httplib::Response& res) {
        JSONObject cols = JSONObject::newArray();
        for (const char* name : kColumns) {
            cols.append(std::string(name));
        }
        JSONObject rows = JSONObject::newArray();
        for (const CatalogVoice& v : voices) {
            if (v.lang != lang) {
                continue;
            }
            for (const CatalogSpeaker& s : v.speakers) {
                const SpeakerStats st = stats(v.uid, s.spk);
                JSONObject row = JSONObject::newArray();
                for (const std::string& text : {v.uid, v.lang, v.eng, v.native}) {
                    row.append(text);
                }
                row.append(s.spk).append(v.name).append(s.userName);
                // Fills sex, quality, downloaded and clicked, then writes fav_amount and
                // fav_persons, which are always 0.
                for (int value : {s.sex, v.quality, st.downloaded, st.clicked, 0, 0}) {
                    row.append(value);
                }
                // What a download of the voice takes, about: its two files.
                std::error_code ec;
                const auto model = fs::file_size(v.modelPath, ec);
                // If either size lookup fails, ec stays set and the cell is 0. For example, a
                // model of 60000000 bytes plus a config of 5000 gives 60005000.
                const auto config = ec ? 0 : fs::file_size(v.configPath, ec);
                row.append(ec ? 0 : static_cast<int>(model + config));
                rows.append(row);
            }
        }
        res.set_content(JSONObject::newObject().set("cols", cols).set("rows", rows).toString(),
                        "application/json");
    }

    // Serves a prerecorded file that sits beside the model if there is one, and otherwise a WAV
    // generated once into the cache. The click is counted only when audio is answered, after every
    // failure return.
    void sample(const httplib::Request& req, httplib::Response& res) {
        const CatalogVoice* voice = nullptr;
        const CatalogSpeaker* speaker =
            lookup(req.get_param_value("uid"), req.get_param_value("spk"), res, voice);
        if (!speaker) {
            return;
        }
        // For uid "en-amy" and speaker 3 the stem is "en-amy.spk3", so "en-amy.spk3.mp3" is looked
        // for before "en-amy.spk3.wav".
        const std::string stem = voice->uid + ".spk" + std::to_string(speaker->spk);
        fs::path file;
        std::string type;
        std::error_code ec;
        for (const auto& candidate :
             {std::make_pair(".mp3", "audio/mpeg"), std::make_pair(".wav", "audio/wav")}) {
            const fs::path p = voice->modelPath.parent_path() / (stem + candidate.first);
            // file is only set while still empty, so when both files exist the MP3 wins.
            if (file.empty() && fs::is_regular_file(p, ec)) {
                file = p;
                type = candidate.second;
            }
        }
        if (file.empty()) {
            file =
                options.cacheDir / "samples" / (voice->uid + "-spk" + std::to_string(speaker->spk) + ".wav");
            type = "audio/wav";
            // The existence check runs inside the lock, so a second request for the same sample
            // waits and then finds the file instead of generating it again.
            std::lock_guard<std::mutex> lock(sampleMutex);
            std::string err;
            if (!fs::exists(file, ec) && !makeVoiceSample(*voice, *speaker, file, options.espeakData, err)) {
                logLine("sample of " + stem + " failed: " + err);
                fail(res, 500, "sample failed");
                return;
            }
        }
        std::ifstream in(file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        {
            std::lock_guard<std::mutex> lock(statsMutex);
            ++clicks[{voice->uid, speaker->spk}];
        }
        res.set_content(bytes, type.c_str());
    }

    void voicePath(const httplib::Request& req, httplib::Response& res) {
        const CatalogVoice* voice = nullptr;
        const CatalogSpeaker* speaker =
            lookup(req.get_param_value("uid"), req.get_param_value("spk"), res, voice);
        if (!speaker) {
            return;
        }
        std::string host = req.get_header_value("Host");
        if (host.empty()) {
            host = options.host + ":" + std::to_string(options.port);
        }
        res.set_redirect("http://" + host + "/packages/" + voice->uid + "/" + std::to_string(speaker->spk) +
                             ".pnvoice",
                         302);
    }

    void package(const httplib::Request& req, httplib::Response& res) {
        const CatalogVoice* voice = nullptr;
        // The uid and speaker come from the two captures of the package route; lookup checks them
        // again.
        const CatalogSpeaker* speaker = lookup(req.matches[1], req.matches[2], res, voice);
        if (!speaker) {
            return;
        }
        std::string err;
        fs::path archive;
        {
            std::lock_guard<std::mutex> lock(archiveMutex);
            archive = buildVoiceArchive(*voice, options.cacheDir / "archives", err);
        }
        std::error_code ec;
        // The empty check comes first, so file_size is never asked about an empty path.
        const auto archiveSize = archive.empty() ? 0 : fs::file_size(archive, ec);
        auto in = std::make_shared<std::ifstream>(archive, std::ios::binary);
        if (archive.empty() || ec || !*in) {
            logLine("package of " + voice->uid + " failed: " + (err.empty() ? ec.message() : err));
            fail(res, 500, "package failed");
            return;
        }
        {
            std::lock_guard<std::mutex> lock(statsMutex);
            // The download is counted before the header is built, so the header's downloaded value
            // includes this download.
            ++downloads[voice->uid];
        }
        const std::string prefix =
            packagePrefix(packageHeader(*voice, *speaker, stats(voice->uid, speaker->spk)));
        // The declared length is the prefix plus the archive. The lambda holds the stream through
        // a shared_ptr, so the stream lives for as long as httplib keeps calling the provider
        // after this handler returns.
        res.set_content_provider(
            prefix.size() + archiveSize, "application/octet-stream",
            [prefix, in](size_t offset, size_t length, httplib::DataSink& sink) {
                // Offsets inside the prefix are served from the prefix only, even when length
                // reaches past it; the next call starts at the first archive byte. With a 300-byte
                // prefix, offset 0 writes 300 bytes, and offset 300 then reads the file from 0.
                if (offset < prefix.size()) {
                    return sink.write(prefix.data() + offset, std::min(length, prefix.size() - offset));
                }
                // Reads at most 262144 bytes per call. Returning false when nothing was read ends
                // the response.
                std::vector<char> buffer(std::min<size_t>(length, 262144));
                in->seekg(static_cast<std::streamoff>(offset - prefix.size()));
                in->read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
                return in->gcount() > 0 && sink.write(buffer.data(), static_cast<size_t>(in->gcount()));
            });
    }
};

CatalogServer::CatalogServer(std::vector<CatalogVoice> voices, CatalogServerOptions options)
    : impl_(std::make_unique<Impl>()) {
    impl_->voices = std::move(voices);
    impl_->options = std::move(options);
    // The lambdas capture this raw pointer; impl_ owns the Impl for the server's whole life, so
    // the pointer stays valid while routes can run.
    Impl* d = impl_.get();
    httplib::Server& http = d->http;
    http.set_logger([](const httplib::Request& req, const httplib::Response& res) {
        logLine(req.remote_addr + " " + req.method + " " + req.target + " " + std::to_string(res.status));
    });
    // Only the routes below answer; a name is never taken as a file path, and ".." is refused outright.
    http.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
        // Both the decoded path and the raw target are checked, and either containing ".." gets a
        // 400 before any route runs.
        if (req.path.find("..") != std::string::npos || req.target.find("..") != std::string::npos) {
            fail(res, 400, "bad request");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    http.Get("/langs.php", [d](const httplib::Request&, httplib::Response& res) { d->langs(res); });
    http.Get("/voices.php", [d](const httplib::Request& req, httplib::Response& res) {
        d->voiceList(req.get_param_value("lang"), res);
    });
    http.Get("/voice_sample.php",
             [d](const httplib::Request& req, httplib::Response& res) { d->sample(req, res); });
    http.Get("/voice_path.php",
             [d](const httplib::Request& req, httplib::Response& res) { d->voicePath(req, res); });
    // The uid capture allows the same characters as isServableUid, and the speaker capture allows
    // digits only.
    http.Get(R"(/packages/([A-Za-z0-9._-]+)/(\d+)\.pnvoice)",
             [d](const httplib::Request& req, httplib::Response& res) { d->package(req, res); });
}

CatalogServer::~CatalogServer() = default;

// With port 0 the server picks a free port and stores it in options.port, so voicePath's fallback
// uses the real port. Returns the port, or a negative value with err set.
int CatalogServer::bind(std::string& err) {
    Impl& d = *impl_;
    if (d.options.port == 0) {
        d.options.port = d.http.bind_to_any_port(d.options.host);
    } else if (!d.http.bind_to_port(d.options.host, d.options.port)) {
        d.options.port = -1;
    }
    if (d.options.port < 0) {
        err = "cannot listen on " + d.options.host;
    }
    return d.options.port;
}

// Blocks until stop is called, and needs a successful bind first.
bool CatalogServer::run() {
    return impl_->http.listen_after_bind();
}

void CatalogServer::stop() {
    impl_->http.stop();
}
