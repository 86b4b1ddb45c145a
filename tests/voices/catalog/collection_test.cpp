// The public voice collection as a catalogue, served on loopback from a copy of its real index in
// which two entries point at generated test voices.

#include "common/jsonobject.h"
#include "common/qt_osdirs.h"
#include "common/stringformat.h"
#include "common/threadutil.h"
#include "tests/support/httpfixture.h"
#include "tests/support/temphome.h"
#include "tests/support/testfiles.h"
#include "tests/support/testvoices.h"
#include "voices/downloadutil.h"
#include "voices/localvoices.h"
#include "voices/servervoices.h"

#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Keys of real index entries that pointAtGeneratedVoice rewires to generated test voices with
// these speaker counts.
const std::string kSolo = "de_DE-thorsten-low";    // one speaker
const std::string kArctic = "en_US-arctic-medium"; // 18 speakers: awb, rms, slt, ksp, ...

// Hashes the bytes with OpenSSL's one-shot EVP_Digest and prints each of the 16 digest bytes as
// two lowercase hex digits, giving 32 characters.
std::string md5Hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", digest[i]);
        hex += two;
    }
    return hex;
}

// How the server answers for a voice's model file.
enum class Answer { Whole, StallHalfway, CorruptByte, Short, Long };

// Serves a copy of the real voice index on loopback, with two entries rewritten to point at
// generated voices; handlers run on the server's threads and read the shared fields under mutex.
class CollectionTest : public testing::Test {
protected:
    void SetUp() override {
        // The voices must exist before pointAtGeneratedVoice reads their files to size, hash and
        // serve them.
        ASSERT_TRUE(generate(kSolo, 1));
        ASSERT_TRUE(generate(kArctic, 18));
        index = JSONObject::parseFile(PARLONA_SOURCE_DIR "/tests/data/voice-index/voices.json");
        ASSERT_TRUE(index.isObject());
        for (const std::string& key : {kSolo, kArctic}) {
            pointAtGeneratedVoice(key);
        }
        // The serialized index is the text the handler serves; serveIndex replaces it later.
        indexText = index.toString();
        server.on("/voices.json", [this](HttpExchange& ex) {
            std::lock_guard<std::mutex> lock(mutex);
            ex.body = indexText;
            // With stallIndex set, the handler declares the full length but sends half and then
            // stalls, so the client waits for bytes that never come.
            if (stallIndex) {
                ex.declaredLength = indexText.size();
                ex.body.resize(indexText.size() / 2);
                ex.stallAfterBody = true;
            }
        });
        ASSERT_TRUE(server.start());
        // Without a catalogue URL the lists come from the voice index;
        // ACatalogueServerIsUsedWhenChosen shows that setting one switches back to the catalogue
        // server.
        unsetenv("PARLONA_CATALOG_URL");
        setenv("PARLONA_VOICES_INDEX_URL", server.url().c_str(), 1);
        root = voicesRoot();
    }
    void TearDown() override { unsetenv("PARLONA_VOICES_INDEX_URL"); }

    bool generate(const std::string& key, int speakers) {
        TestVoiceSpec spec;
        spec.uid = key;
        spec.speakers = speakers;
        std::string err;
        // Generated under home/generated, outside the voices root, so they exist only as files to
        // serve and are not installed voices.
        const bool ok = makeTestVoice(home.path() + "/generated", spec, err);
        EXPECT_TRUE(ok) << err;
        return ok;
    }

    // The entry keeps its paths; its files become the generated ones, with their real sizes and MD5s.
    void pointAtGeneratedVoice(const std::string& key) {
        const fs::path made = fs::path(home.path()) / "generated" / key;
        const std::string model = readFileBytes(made / (key + ".onnx"));
        const std::string config = readFileBytes(made / (key + ".onnx.json"));
        std::string folder;
        // The folder is the part of an entry's file path up to its last slash ("x/y/z.onnx" gives
        // "x/y/"), and the last path wins; a path with no slash gives an empty folder.
        for (const std::string& path : index.get(key).get("files").keys()) {
            folder = path.substr(0, path.rfind('/') + 1);
        }
        JSONObject files = JSONObject::newObject();
        // The entry keeps only the two generated files, listed under the old folder with their
        // real sizes and MD5s, so a whole answer passes the installer's checks.
        for (const auto& file :
             {std::make_pair(key + ".onnx", model), std::make_pair(key + ".onnx.json", config)}) {
            files.set(folder + file.first, JSONObject::newObject()
                                               .set("size_bytes", static_cast<int64_t>(file.second.size()))
                                               .set("md5_digest", md5Hex(file.second)));
            serveFile("/" + folder + file.first, file.second);
        }
        index.get(key).set("files", files);
        // Kept so tests can count model requests and replace the model's handler; samples sit in a
        // samples/ folder beside the model.
        modelUrlPath[key] = "/" + folder + key + ".onnx";
        sampleFolder[key] = "/" + folder + "samples/";
    }

    void serveFile(const std::string& path, const std::string& bytes) {
        // Only paths ending in ".onnx" get the Answer treatment; the configuration ends in ".json"
        // and is always served whole.
        const bool isModel = path.size() > 5 && path.compare(path.size() - 5, 5, ".onnx") == 0;
        server.on(path, [this, bytes, isModel](HttpExchange& ex) {
            std::lock_guard<std::mutex> lock(mutex);
            // The Range header is recorded for every file request, configuration included, before
            // the Answer applies.
            ranges.push_back(ex.requestHeaders.count("Range") ? ex.requestHeaders["Range"] : "");
            ex.body = bytes;
            if (!isModel) {
                return;
            }
            switch (answer) {
            case Answer::Whole:
                break;
            case Answer::StallHalfway:
                // Reset to Whole, so the next model request (the resumed download) gets the full
                // file.
                answer = Answer::Whole;
                ex.body = bytes.substr(0, bytes.size() / 2);
                ex.stallAfterBody = true;
                ex.declaredLength = bytes.size();
                break;
            case Answer::CorruptByte:
                // XOR with 0x55 always changes the middle byte but keeps the size, so only the MD5
                // check can catch it.
                ex.body[bytes.size() / 2] = static_cast<char>(ex.body[bytes.size() / 2] ^ 0x55);
                break;
            case Answer::Short:
                ex.body = bytes.substr(0, bytes.size() - 10);
                break;
            case Answer::Long:
                ex.body = bytes + "trailing";
                break;
            }
        });
    }

    void serveIndex(const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex);
        indexText = text;
    }

    // Looks up a listing row through the public serverVoices call; a missing row fails the test
    // and returns a default ServerVoice.
    ServerVoice row(const std::string& lang, const std::string& uid, int spk) {
        std::vector<ServerVoice> voices;
        std::string err;
        EXPECT_TRUE(serverVoices(lang, voices, err)) << err;
        for (const ServerVoice& v : voices) {
            if (v.uid == uid && v.spk == spk) {
                return v;
            }
        }
        ADD_FAILURE() << uid << " " << spk << " not listed";
        return ServerVoice();
    }

    // Nothing of a refused voice is left: no voice folder, no download folder.
    void expectNothingOf(const std::string& uid, const std::string& when) {
        EXPECT_FALSE(fs::exists(root / uid)) << when;
        // .tmp/<uid>.download is where a partial download stays, as the resume test shows.
        EXPECT_FALSE(fs::exists(root / ".tmp" / (uid + ".download"))) << when;
    }

    TempHome home;
    LoopbackHttpServer server;
    JSONObject index;
    std::mutex mutex; // guards what the server's threads read
    std::string indexText;
    Answer answer = Answer::Whole;
    bool stallIndex = false;         // send half the index, then nothing
    std::vector<std::string> ranges; // the Range header of each file request ("" for none)
    std::map<std::string, std::string> modelUrlPath;
    std::map<std::string, std::string> sampleFolder;
    fs::path root;
};

TEST_F(CollectionTest, ListsFollowTheIndex) {
    std::vector<ServerVoiceLang> langs;
    std::string err;
    ASSERT_TRUE(serverVoiceLangs(langs, err)) << err;
    // The counts below come from the copied index in tests/data and change if that file changes.
    ASSERT_EQ(langs.size(), 38u);
    EXPECT_EQ(langs.front().seq, 1);
    EXPECT_EQ(langs.front().lang, "ar_JO");
    EXPECT_EQ(langs.front().name, "Arabic");
    EXPECT_EQ(langs.front().native, "العربية");
    EXPECT_EQ(langs.back().seq, 38);

    // Every speaker of every voice is one row of its language: 2,617 in all.
    size_t speakers = 0;
    std::map<std::string, size_t> perLanguage;
    for (const ServerVoiceLang& lang : langs) {
        std::vector<ServerVoice> voices;
        ASSERT_TRUE(serverVoices(lang.lang, voices, err)) << err;
        perLanguage[lang.lang] = voices.size();
        speakers += voices.size();
        for (size_t i = 0; i < voices.size(); ++i) {
            EXPECT_EQ(voices[i].seq, static_cast<int>(i) + 1);
            EXPECT_EQ(voices[i].lang, lang.lang);
            EXPECT_EQ(voices[i].sex, 0);
        }
        // A name shared by two languages carries the country.
        if (lang.lang == "en_US" || lang.lang == "pt_BR") {
            EXPECT_EQ(lang.name, lang.lang == "en_US" ? "English (United States)" : "Portuguese (Brazil)");
        }
    }
    EXPECT_EQ(speakers, 2617u);
    EXPECT_EQ(perLanguage["en_US"], 1870u);
    EXPECT_EQ(perLanguage["de_DE"], 252u);
    EXPECT_EQ(perLanguage["cy_GB"], 1u);
    // Every list call above used this one fetch of the index.
    EXPECT_EQ(server.hits("/voices.json"), 1); // once per start

    // Names from the key and the speaker map; qualities onto the catalogue's scale.
    const ServerVoice slt = row("en_US", kArctic, 2);
    EXPECT_EQ(slt.name, "arctic");
    EXPECT_EQ(slt.user_name, "slt");
    EXPECT_EQ(slt.quality, 2);
    EXPECT_EQ(slt.eng, "English");
    const ServerVoice vctk = row("en_GB", "en_GB-vctk-medium", 108);
    EXPECT_EQ(vctk.user_name, "p362");
    const ServerVoice solo = row("de_DE", kSolo, 0);
    EXPECT_EQ(solo.user_name, "thorsten");
    EXPECT_EQ(solo.quality, 1);
    EXPECT_EQ(solo.native, "Deutsch");
    EXPECT_EQ(row("vi_VN", "vi_VN-vivos-x_low", 64).quality, 0);
    EXPECT_EQ(row("en_US", "en_US-libritts-high", 0).quality, 3);
}

TEST_F(CollectionTest, ACatalogueServerIsUsedWhenChosen) {
    LoopbackHttpServer catalogue;
    catalogue.on("/langs.php",
                 [](HttpExchange& ex) { ex.body = R"([{"lang":"xx","name":"X","native":"X"}])"; });
    ASSERT_TRUE(catalogue.start());
    setenv("PARLONA_CATALOG_URL", catalogue.url().c_str(), 1);
    std::vector<ServerVoiceLang> langs;
    std::string err;
    EXPECT_TRUE(serverVoiceLangs(langs, err)) << err;
    unsetenv("PARLONA_CATALOG_URL");
    ASSERT_EQ(langs.size(), 1u);
    EXPECT_EQ(langs[0].lang, "xx");
    EXPECT_EQ(server.hits("/voices.json"), 0);
}

TEST_F(CollectionTest, InstallsVerifiedFilesAndEachSpeaker) {
    std::vector<int> percents;
    const InstallProgress progress = [&percents](int percent, const std::string&) {
        percents.push_back(percent);
    };
    std::string err;
    // Progress reports every percent; the last one must be 100, and the download folder must be
    // gone afterwards.
    ASSERT_TRUE(installServerVoice(row("en_US", kArctic, 2), err, progress, nullptr)) << err;
    const fs::path dir = root / kArctic;
    EXPECT_EQ(readFileBytes(dir / (kArctic + ".onnx")),
              readFileBytes(fs::path(home.path()) / "generated" / kArctic / (kArctic + ".onnx")));
    EXPECT_FALSE(fs::exists(root / ".tmp" / (kArctic + ".download")));
    ASSERT_FALSE(percents.empty());
    EXPECT_EQ(percents.back(), 100);

    LocalVoice installed;
    ASSERT_TRUE(findLocalVoice(kArctic, 2, installed));
    EXPECT_EQ(installed.user_name, "slt");
    EXPECT_EQ(installed.name, "arctic");
    EXPECT_EQ(installed.lang, "en_US");
    EXPECT_EQ(installed.modelPath, dir / (kArctic + ".onnx"));

    // A further speaker of the installed model only adds its descriptor.
    const int requests = server.hits(modelUrlPath[kArctic]);
    ASSERT_TRUE(installServerVoice(row("en_US", kArctic, 0), err, nullptr, nullptr)) << err;
    EXPECT_EQ(server.hits(modelUrlPath[kArctic]), requests);
    ASSERT_TRUE(findLocalVoice(kArctic, 0, installed));
    EXPECT_EQ(installed.user_name, "awb");

    // A voice the index does not know cannot be installed.
    ServerVoice unknown = row("de_DE", kSolo, 0);
    unknown.uid = "de_DE-nobody-low";
    EXPECT_FALSE(installServerVoice(unknown, err, nullptr, nullptr));
    EXPECT_EQ(err, "The voice de_DE-nobody-low is not in the voice collection's index.");
}

TEST_F(CollectionTest, BadFilesAreRefusedAndLeaveNothing) {
    struct Case {
        Answer answer;
        const char* error;
    };
    const Case cases[] = {
        {Answer::CorruptByte, "invalid md5sum."},
        {Answer::Short, "invalid file size."},
        {Answer::Long, "invalid file size."},
    };
    const ServerVoice solo = row("de_DE", kSolo, 0);
    // The same voice is tried under each bad answer; a failed install must leave neither the voice
    // folder nor a download folder.
    for (const Case& c : cases) {
        answer = c.answer;
        std::string err;
        EXPECT_FALSE(installServerVoice(solo, err, nullptr, nullptr));
        EXPECT_EQ(err, c.error);
        expectNothingOf(kSolo, c.error);
    }

    // The index's own MD5 is wrong: the right bytes are refused too.
    answer = Answer::Whole;
    // Index file keys have no leading slash, unlike URL paths.
    const std::string modelKey = modelUrlPath[kSolo].substr(1);
    index.get(kSolo).get("files").get(modelKey).set("md5_digest", md5Hex("something else"));
    // The index is fetched once per start, so the changed MD5 only takes effect after
    // refreshVoiceIndex.
    serveIndex(index.toString());
    std::string err;
    ASSERT_TRUE(refreshVoiceIndex(err)) << err;
    EXPECT_FALSE(installServerVoice(solo, err, nullptr, nullptr));
    EXPECT_EQ(err, "invalid md5sum.");
    expectNothingOf(kSolo, "wrong md5 in the index");
}

TEST_F(CollectionTest, ACancelledInstallResumesWhereItStopped) {
    const ServerVoice solo = row("de_DE", kSolo, 0);
    answer = Answer::StallHalfway;
    ServerCanceler token;
    // Cancelled once part of the model has arrived (progress counts the configuration, which comes
    // first, and the model together); the server then holds the rest back.
    const int64_t modelSize = static_cast<int64_t>(
        readFileBytes(fs::path(home.path()) / "generated" / kSolo / (kSolo + ".onnx")).size());
    // configShare is the percent taken by the configuration, which comes first. With solo.size
    // 1000 and a 900-byte model the share is 10 %, so the cancel fires only after model bytes have
    // been counted.
    const int configShare = static_cast<int>((solo.size - modelSize) * 100 / solo.size);
    const InstallProgress cancelMidway = [&token, configShare](int percent, const std::string&) {
        if (percent > configShare) {
            token.cancel();
        }
    };
    std::string err;
    EXPECT_FALSE(installServerVoice(solo, err, cancelMidway, &token));
    // A cancel leaves no voice folder but keeps the partial model in the download folder for a
    // later resume.
    EXPECT_FALSE(fs::exists(root / kSolo));
    const fs::path partial = root / ".tmp" / (kSolo + ".download") / (kSolo + ".onnx.downloading");
    ASSERT_TRUE(fs::exists(partial));
    const auto half = fs::file_size(partial);
    EXPECT_GT(half, 0u);

    // Cleared so that only the resumed install's requests are recorded.
    ranges.clear();
    ServerCanceler fresh;
    // The continued download starts at the share already on disk and only goes up.
    std::vector<int> percents;
    const InstallProgress record = [&percents](int percent, const std::string&) {
        percents.push_back(percent);
    };
    ASSERT_TRUE(installServerVoice(solo, err, record, &fresh)) << err;
    ASSERT_FALSE(percents.empty());
    // With solo.size 1000, a 900-byte model and 450 bytes on disk, the first percent must be at
    // least (100 + 450) * 100 / 1000 = 55.
    EXPECT_GE(percents.front(),
              static_cast<int>((solo.size - modelSize + static_cast<int64_t>(half)) * 100 / solo.size));
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_EQ(percents.back(), 100);
    ASSERT_EQ(ranges.size(), 1u); // the configuration was already complete
    // The resume asks for the rest of the file, starting at the byte count already on disk.
    EXPECT_EQ(ranges[0], "bytes=" + std::to_string(half) + "-");
    EXPECT_EQ(readFileBytes(root / kSolo / (kSolo + ".onnx")),
              readFileBytes(fs::path(home.path()) / "generated" / kSolo / (kSolo + ".onnx")));
}

// Progress counts the voice's own files: the body of a redirect on the way to the model is not a
// moment of 100 %, and the percent only goes up.
TEST_F(CollectionTest, ProgressCountsOnlyTheVoicesFiles) {
    const ServerVoice solo = row("de_DE", kSolo, 0);
    const std::string model = readFileBytes(fs::path(home.path()) / "generated" / kSolo / (kSolo + ".onnx"));
    // Replaces the model's handler with a redirect whose 4000-byte body must not be counted as
    // progress.
    server.on(modelUrlPath[kSolo], [](HttpExchange& ex) {
        ex.status = 302;
        ex.headers.emplace_back("Location", "/moved/model.onnx");
        ex.body = std::string(4000, 'r'); // a redirect page, not the file
    });
    server.on("/moved/model.onnx", [model](HttpExchange& ex) { ex.body = model; });
    std::vector<int> percents;
    std::string lastText;
    const InstallProgress record = [&](int percent, const std::string& text) {
        percents.push_back(percent);
        lastText = text;
    };
    std::string err;
    ASSERT_TRUE(installServerVoice(solo, err, record, nullptr)) << err;
    ASSERT_FALSE(percents.empty());
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_EQ(percents.back(), 100);
    // solo.size counts both files, so the last progress text must show that total and not the
    // model alone or the redirect page.
    EXPECT_GT(solo.size, static_cast<int64_t>(model.size()));
    EXPECT_NE(lastText.find(" of " + sizeDisplay(solo.size)), std::string::npos) << lastText;
}

TEST_F(CollectionTest, SamplesComeFromTheVoiceFolderAndAreCached) {
    // A sample is served from the samples/ folder beside the model as speaker_<spk>.mp3.
    server.on(sampleFolder[kArctic] + "speaker_3.mp3", [](HttpExchange& ex) { ex.body = "ID3 ksp"; });
    std::string err;
    const std::string path = downloadServerVoiceSample(kArctic, 3, err, nullptr);
    ASSERT_EQ(path, voiceSamplePath(kArctic, 3)) << err;
    EXPECT_EQ(readFileBytes(path), "ID3 ksp");
    EXPECT_EQ(downloadServerVoiceSample(kArctic, 3, err, nullptr), path);
    EXPECT_EQ(server.hits(sampleFolder[kArctic] + "speaker_3.mp3"), 1);

    // Speaker 4 has no handler, so its sample fails and leaves no cached file.
    EXPECT_EQ(downloadServerVoiceSample(kArctic, 4, err, nullptr), "");
    EXPECT_EQ(err, "CURL: HTTP response code said error");
    EXPECT_FALSE(fs::exists(voiceSamplePath(kArctic, 4)));
}

// A fetch of the index that stalls ends as soon as its caller cancels, and a cancel is no failure: it
// changes neither the lists' status nor when the next attempt may come.
TEST_F(CollectionTest, ACancelledIndexFetchEndsAtOnceAndLeavesNoFailureBehind) {
    // Turns on the stall, runs the call on another thread and waits until the server has seen the
    // request. It then cancels and requires the call to end within 5 s with libcurl's aborted
    // error.
    const auto cancelledWhileStalled =
        [this](const std::function<bool(std::string&, ServerCanceler*)>& call) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                stallIndex = true;
            }
            const int before = server.hits("/voices.json");
            ServerCanceler token;
            std::string err;
            auto result = std::async(std::launch::async, [&] { return call(err, &token); });
            // Polling the hit count makes the cancel come after the request reached the server,
            // while the answer is stalled.
            while (server.hits("/voices.json") == before) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            token.cancel();
            // Far below the transfer's own give-up time for a stalled answer (a minute).
            const bool ended = result.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
            EXPECT_TRUE(ended);
            const bool ok = result.get();
            {
                std::lock_guard<std::mutex> lock(mutex);
                // Cleared before the checks, so later fetches get the whole index even when a
                // check fails.
                stallIndex = false;
            }
            EXPECT_FALSE(ok);
            EXPECT_EQ(err, curlAbortedError());
        };

    // No index yet: the lists' fetch is cancelled.
    cancelledWhileStalled([](std::string& err, ServerCanceler* token) {
        std::vector<ServerVoiceLang> langs;
        return serverVoiceLangs(langs, err, token);
    });
    // The cancel left no refresh error, and the next call may fetch at once, as the successful
    // list fetch below shows.
    EXPECT_EQ(voiceIndexStatus().refreshError, "");
    std::vector<ServerVoiceLang> langs;
    std::string err;
    ASSERT_TRUE(serverVoiceLangs(langs, err)) << err;
    EXPECT_EQ(langs.size(), 38u);

    // An index in use: a cancelled refresh leaves it as it was, and the next refresh goes ahead.
    cancelledWhileStalled(
        [](std::string& err, ServerCanceler* token) { return refreshVoiceIndex(err, token); });
    const VoiceIndexStatus status = voiceIndexStatus();
    EXPECT_FALSE(status.fromCache);
    EXPECT_EQ(status.refreshError, "");
    const int before = server.hits("/voices.json");
    EXPECT_TRUE(refreshVoiceIndex(err)) << err;
    EXPECT_EQ(server.hits("/voices.json"), before + 1);
}

TEST_F(CollectionTest, TheCachedIndexServesTheListsWhenTheServerIsDown) {
    const auto before = std::chrono::system_clock::now();
    std::vector<ServerVoiceLang> langs;
    std::string err;
    ASSERT_TRUE(serverVoiceLangs(langs, err)) << err;
    VoiceIndexStatus status = voiceIndexStatus();
    EXPECT_FALSE(status.fromCache);
    // One second of slack covers the conversion of before to whole seconds.
    EXPECT_GE(status.fetchedAt, std::chrono::system_clock::to_time_t(before) - 1);
    const fs::path cached = fs::path(cacheDir()) / "voices-index.json";
    const std::string served = indexText;
    EXPECT_TRUE(readFileBytes(cached) == served);

    // A refresh that fails keeps the lists and says so.
    serveIndex("<html>maintenance</html>");
    EXPECT_FALSE(refreshVoiceIndex(err));
    EXPECT_EQ(err, "The voice index is not valid JSON.");
    EXPECT_TRUE(readFileBytes(cached) == served); // a damaged answer never replaces the saved copy
    status = voiceIndexStatus();
    EXPECT_TRUE(status.fromCache);
    EXPECT_EQ(status.refreshError, "The voice index is not valid JSON.");
    langs.clear();
    ASSERT_TRUE(serverVoiceLangs(langs, err));
    EXPECT_EQ(langs.size(), 38u);
    // Two hits: the first fetch and the failed refresh; the list call after the failure made no
    // new attempt.
    EXPECT_EQ(server.hits("/voices.json"), 2); // no new attempt right after a failed one

    // The next start, offline: the saved copy serves the lists at once.
    std::string offline;
    {
        // The server is destroyed when the block ends, leaving a loopback address that refuses
        // connections.
        LoopbackHttpServer gone;
        ASSERT_TRUE(gone.start());
        offline = gone.url();
    }
    setenv("PARLONA_VOICES_INDEX_URL", offline.c_str(), 1);
    std::vector<ServerVoice> voices;
    ASSERT_TRUE(serverVoices("en_US", voices, err)) << err;
    EXPECT_EQ(voices.size(), 1870u);
    status = voiceIndexStatus();
    EXPECT_TRUE(status.fromCache);
    // The connect error shows a fetch was tried at the new address, and the saved copy served the
    // lists instead.
    EXPECT_EQ(status.refreshError, "CURL: Couldn't connect to server");
    EXPECT_GT(status.fetchedAt, 0);

    // Without a saved copy there is nothing to show.
    fs::remove(cached);
    // With the saved copy removed and the server unreachable, the lists fail with the transfer
    // error and stay empty.
    setenv("PARLONA_VOICES_INDEX_URL", (offline + "mirror/voices.json").c_str(), 1);
    langs.clear();
    EXPECT_FALSE(serverVoiceLangs(langs, err));
    EXPECT_EQ(err, "CURL: Couldn't connect to server");
    EXPECT_TRUE(langs.empty());
}

} // namespace
