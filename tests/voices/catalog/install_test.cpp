// Voice package import and installation, with packages made in memory and served on loopback.

#include "common/qt_osdirs.h"
#include "common/threadutil.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/httpfixture.h"
#include "tests/support/temphome.h"
#include "tests/support/testfiles.h"
#include "tests/voices/catalog/testpackage.h"
#include "voices/localvoices.h"
#include "voices/servervoices.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// rfind with start position 0 can only match at index 0, so this is true exactly when text begins
// with prefix; an empty prefix always matches.
bool startsWith(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

// Each test gets its own home, voices root and package path; the voices root holds installed voice
// folders, and the tests treat its .tmp subfolder as the staging area that must be left empty
// after every outcome.
class InstallTest : public testing::Test {
protected:
    void SetUp() override {
        // root is taken in SetUp, after the home member is constructed, so each test sees a fresh
        // voices root.
        root = voicesRoot();
        package = root / "pkg.pnvoice";
    }

    // Imports bytes as a package file; returns the result and leaves the error in err.
    bool importBytes(const std::string& bytes, const InstallProgress& progress = nullptr,
                     ServerCanceler* token = nullptr) {
        // The same pkg.pnvoice path is overwritten on every call, so a loop of cases can reuse it
        // without leftovers from the previous case.
        writeFileBytes(package, bytes);
        return importServerVoice(package.string(), err, progress, token);
    }

    // Builds a catalogue entry for uid and speaker; the descriptor written for a new speaker is
    // expected to contain these fields except the download count.
    ServerVoice catalogRow(const std::string& uid, int spk) {
        ServerVoice v;
        v.uid = uid;
        v.spk = spk;
        v.lang = "en_US";
        v.eng = "English";
        v.native = "English";
        v.name = "test";
        v.user_name = "Speaker " + std::to_string(spk);
        v.sex = 1;
        v.quality = 3;
        v.downloaded = 42; // statistics are not stored
        return v;
    }

    TempHome home;
    fs::path root;
    fs::path package;
    std::string err;
};

// Every malformed header must fail with its own error prefix, and neither the final folder nor a
// staging folder for uid v may appear, showing that the checks run before any extraction.
TEST_F(InstallTest, BadPackagesAreRefusedBeforeExtraction) {
    const std::string zip = makeTestZip(testVoiceEntries("v"));
    // Prepends n as a 4-byte little-endian length: 500 (0x1F4) becomes F4 01 00 00 followed by
    // rest.
    auto withLength = [](uint32_t n, const std::string& rest) {
        std::string out;
        for (int shift = 0; shift < 32; shift += 8) {
            out.push_back(static_cast<char>((n >> shift) & 0xff));
        }
        return out + rest;
    };
    struct Case {
        const char* what;
        std::string bytes;
        const char* error;
    };
    // The length cases cover zero, a length of 70000 that is refused even though the file holds
    // that many bytes, a length past the end of the file, and a 2-byte file too short to hold the
    // length field.
    const Case cases[] = {
        {"length 0", withLength(0, "{}" + zip), "Invalid pnvoice file(header-len). "},
        {"length 70000", withLength(70000, std::string(70000, ' ')), "Invalid pnvoice file(header-len). "},
        {"length beyond the file", withLength(500, "{\"uid\":\"v\"}"), "Invalid pnvoice file(header-len). "},
        {"short length", std::string("\x05\x00", 2), "Invalid pnvoice file(header-len). "},
        {"array header", makeTestPackage("[1,2]", zip), "Invalid pnvoice file(header). "},
        {"not json", makeTestPackage("{uid", zip), "Invalid pnvoice file(header). "},
        {"empty uid", makeTestPackage("{\"uid\":\"\",\"spk\":0}", zip), "Invalid voice uid. "},
        {"climbing uid", makeTestPackage("{\"uid\":\"../v\",\"spk\":0}", zip), "Invalid voice uid. "},
    };
    // err is cleared for each case so the prefix check sees only that case's text.
    for (const Case& c : cases) {
        err.clear();
        EXPECT_FALSE(importBytes(c.bytes)) << c.what;
        // Only the prefix is checked, because the error text may continue after it.
        EXPECT_TRUE(startsWith(err, c.error)) << c.what << ": " << err;
    }
    EXPECT_FALSE(fs::exists(root / "v"));
    EXPECT_FALSE(fs::exists(root / ".tmp" / "v"));

    // A package path that does not exist fails at open, with the system's error text after the
    // fixed prefix.
    EXPECT_FALSE(importServerVoice((root / "absent.pnvoice").string(), err, nullptr, nullptr));
    EXPECT_EQ(err, "Open pnvoice failed. No such file or directory");
}

TEST_F(InstallTest, ImportUnpacksTheFolderAndStoresTheHeader) {
    // A "." entry first must not make the extraction folder itself the voice.
    std::vector<TestArchiveEntry> entries{{".", "", true}};
    for (const TestArchiveEntry& e : testVoiceEntries("./voice")) {
        entries.push_back(e);
    }
    // A name containing ':' and '*' is expected to land as abc.txt, so those characters are
    // dropped rather than causing a refusal.
    entries.push_back({"./voice/a:b*c.txt", "x"});
    const std::string header = testPackageHeader("en-amy", 3);
    std::vector<int> percents;
    // Every progress call during an import must carry the text Extracting...; the percentages are
    // only collected and must not be empty.
    const InstallProgress progress = [&percents](int percent, const std::string& text) {
        EXPECT_EQ(text, "Extracting...");
        percents.push_back(percent);
    };
    ASSERT_TRUE(importBytes(makeTestPackage(header, makeTestZip(entries)), progress)) << err;

    const fs::path dir = root / "en-amy";
    EXPECT_TRUE(fs::is_directory(dir));
    // Only the staging path is checked here: the archive's top folder name is voice, but the
    // installed folder is named after the header's uid.
    EXPECT_FALSE(fs::exists(root / ".tmp" / "voice"));
    EXPECT_EQ(readFileBytes(dir / "voice.onnx").size(), 600000u);
    EXPECT_TRUE(fs::exists(dir / "abc.txt"));
    // The header is stored byte for byte as the descriptor, named after the speaker number 3 given
    // in the header.
    EXPECT_EQ(readFileBytes(dir / "speakers" / "spk-3.json"), header);
    EXPECT_FALSE(percents.empty());

    LocalVoice voice;
    // The installed voice can be found by uid and speaker, and its model path points into the
    // final folder, not the staging one.
    ASSERT_TRUE(findLocalVoice("en-amy", 3, voice));
    EXPECT_EQ(voice.user_name, "Amy");
    EXPECT_EQ(voice.modelPath, dir / "voice.onnx");
}

// Hostile names climb out from the top level, from one folder down and from two folders down, and
// one is an absolute path under the home folder.
TEST_F(InstallTest, EntriesLeavingTheExtractionFolderAreRefused) {
    const std::string outside = (fs::path(home.path()) / "abs.onnx").string();
    const std::string cases[] = {"../escape.onnx", "v/../../escape.onnx", "v/sub/../../../escape.onnx",
                                 outside};
    for (const std::string& hostile : cases) {
        std::vector<TestArchiveEntry> entries = testVoiceEntries("v");
        entries.push_back({hostile, "evil"});
        err.clear();
        EXPECT_FALSE(importBytes(makeTestPackage(testPackageHeader("v", 0), makeTestZip(entries))))
            << hostile;
        // Refusal happens when an entry is created, with an error that names the escape.
        EXPECT_TRUE(startsWith(err, "create ")) << hostile << ": " << err;
        EXPECT_NE(err.find("leave the extraction folder"), std::string::npos) << err;
    }
    // None of the escape targets may exist afterwards, and the voice folder itself is not
    // installed.
    EXPECT_FALSE(fs::exists(root / "escape.onnx"));
    EXPECT_FALSE(fs::exists(root.parent_path() / "escape.onnx"));
    EXPECT_FALSE(fs::exists(outside));
    EXPECT_FALSE(fs::exists(root / "v"));
}

TEST_F(InstallTest, EmptyOrDamagedArchivesInstallNothing) {
    // An archive with no entries produces nothing to move, so the failure surfaces when the
    // staging folder is renamed into place.
    EXPECT_FALSE(importBytes(makeTestPackage(testPackageHeader("v", 0), makeTestZip({}))));
    EXPECT_TRUE(startsWith(err, "serverInstallVoice rename extracted failed. ")) << err;

    // Cut inside the model's data: the walk ends on a read error, never as a success.
    const std::string zip =
        makeTestZip({{"v/", "", true}, {"v/voice.onnx", std::string(300000, 'q') + "tail"}});
    err.clear();
    // Half of the zip falls inside the roughly 300000 bytes of model data; only a non-empty error
    // is required, since its wording depends on where reading stops.
    EXPECT_FALSE(importBytes(makeTestPackage(testPackageHeader("v", 0), zip.substr(0, zip.size() / 2))));
    EXPECT_FALSE(err.empty());
    EXPECT_FALSE(fs::exists(root / "v"));
}

TEST_F(InstallTest, AnArchiveWithoutATopFolderIsRefused) {
    // Its first entry would become the voice "folder": a file that breaks every later install.
    const std::string zip =
        makeTestZip({{"voice.onnx", std::string(600000, 'm')}, {"voice.onnx.json", "{}"}});
    EXPECT_FALSE(importBytes(makeTestPackage(testPackageHeader("v", 0), zip)));
    // The message names the offending first entry so the package can be identified.
    EXPECT_EQ(err, "Invalid pnvoice file(archive). The archive has no top folder: voice.onnx");
    EXPECT_FALSE(fs::exists(root / "v"));
    // The refused package must leave the staging folder empty as well as install nothing.
    EXPECT_TRUE(fs::is_empty(root / ".tmp"));

    // A top folder without its own entry is fine; entries beside it are not unpacked.
    const std::string implied = makeTestZip({{"v/voice.onnx", "model"},
                                             {"v/voice.onnx.json", "{}"},
                                             {"__MACOSX/v/._voice.onnx", "resource fork"}});
    ASSERT_TRUE(importBytes(makeTestPackage(testPackageHeader("v", 0), implied))) << err;
    EXPECT_EQ(readFileBytes(root / "v" / "voice.onnx"), "model");
    // The staging folder is empty after a successful install too, so the extracted folder is moved
    // out of it.
    EXPECT_TRUE(fs::is_empty(root / ".tmp"));
}

TEST_F(InstallTest, FullDiskLeavesNoTruncatedFile) {
    // Both files are small enough to wait in the stream's buffer, so the failure shows at close.
    const std::string config =
        "{\"audio\":{\"sample_rate\":22050},\"pad\":\"" + std::string(400, 'p') + "\"}";
    const std::string zip =
        makeTestZip({{"v/", "", true}, {"v/voice.onnx", "model"}, {"v/voice.onnx.json", config}});
    const std::string bytes = makeTestPackage(testPackageHeader("v", 0), zip);
    writeFileBytes(package, bytes);
    {
        // While full is in scope, writes past 200 bytes fail: the 5-byte model fits but the config
        // of about 450 bytes does not; leaving the block lifts the limit for the retry.
        FileSizeLimit full(200);
        EXPECT_FALSE(importServerVoice(package.string(), err, nullptr, nullptr));
    }
    // The error names the config file inside the staging folder, the one that did not fit.
    EXPECT_TRUE(startsWith(err, "write " + (root / ".tmp" / "v" / "voice.onnx.json").string() + " error. "))
        << err;
    EXPECT_FALSE(fs::exists(root / "v"));
    EXPECT_TRUE(fs::is_empty(root / ".tmp"));

    // Once there is room the same package installs completely.
    ASSERT_TRUE(importServerVoice(package.string(), err, nullptr, nullptr)) << err;
    // The retry produces the config in full, so the failed attempt left nothing that blocks it.
    EXPECT_EQ(readFileBytes(root / "v" / "voice.onnx.json"), config);
}

// The descriptor is the header plus 300 spaces, well over the 100-byte limit set below.
TEST_F(InstallTest, FullDiskLeavesNoDescriptor) {
    const fs::path path = root / "x" / "speakers" / "spk-0.json";
    const std::string text = testPackageHeader("x", 0) + std::string(300, ' ');
    {
        FileSizeLimit full(100);
        EXPECT_FALSE(saveSpkConf(path.string(), text, err));
    }
    // The text is the fixed prefix followed by the system's error for an oversized write.
    EXPECT_EQ(err, "Write config file failed. File too large");
    EXPECT_FALSE(fs::exists(path));
    // Neither the descriptor nor its .tmp sibling may be left behind by the failed write.
    EXPECT_FALSE(fs::exists(path.string() + ".tmp"));
    // A truncated descriptor would have been kept for ever; now the next attempt writes it whole.
    ASSERT_TRUE(saveSpkConf(path.string(), text, err)) << err;
    EXPECT_EQ(readFileBytes(path), text);
}

// A second save to an existing descriptor still reports success, yet keeps the first content and
// leaves no .tmp file.
TEST_F(InstallTest, SaveSpkConfNeverReplacesADescriptor) {
    const fs::path path = root / "x" / "speakers" / "spk-0.json";
    ASSERT_TRUE(saveSpkConf(path.string(), "{\"uid\":\"x\"}", err)) << err;
    EXPECT_TRUE(saveSpkConf(path.string(), "{\"uid\":\"other\"}", err));
    EXPECT_EQ(readFileBytes(path), "{\"uid\":\"x\"}");
    EXPECT_FALSE(fs::exists(path.string() + ".tmp"));
}

// installServerVoice against a catalogue whose voice_path.php redirects to the package.
class ServerInstallTest : public InstallTest {
protected:
    // The catalogue lookup answers with a 302 to the package URL; the package route serves
    // packageBytes, or, once when stallOnce is set, sends only 100 bytes while declaring the full
    // length and then stalls, so a download can be cancelled mid-transfer.
    void SetUp() override {
        InstallTest::SetUp();
        server.on("/voice_path.php", [this](HttpExchange& ex) {
            query = ex.query;
            ex.status = 302;
            ex.headers = {{"Location", server.url() + "pkg/voice.pnvoice"}};
        });
        server.on("/pkg/voice.pnvoice", [this](HttpExchange& ex) {
            ex.body = packageBytes;
            if (stallOnce) {
                stallOnce = false;
                ex.body = packageBytes.substr(0, 100);
                ex.stallAfterBody = true;
                ex.declaredLength = packageBytes.size();
            }
        });
        ASSERT_TRUE(server.start());
        // Points the installer at the loopback server; packageBytes is set after start because the
        // handlers read it only when a request arrives.
        setenv("PARLONA_CATALOG_URL", server.url().c_str(), 1);
        packageBytes =
            makeTestPackage(testPackageHeader("en-amy", 0), makeTestZip(testVoiceEntries("en-amy")));
    }
    // The variable is removed so later tests do not inherit a URL for a server that no longer
    // runs.
    void TearDown() override { unsetenv("PARLONA_CATALOG_URL"); }

    int packageHits() const { return server.hits("/pkg/voice.pnvoice"); }

    LoopbackHttpServer server;
    std::string query;
    std::string packageBytes;
    // Atomic because the handler reads and clears it while installServerVoice blocks the test
    // thread.
    std::atomic<bool> stallOnce{false};
};

// The first speaker downloads the package once and removes it afterwards; further speakers of an
// installed uid send no catalogue request and get a descriptor built from the catalogue row, while
// the existing spk-0 descriptor is kept.
TEST_F(ServerInstallTest, InstallsOnceAndAddsFurtherSpeakersWithoutRequests) {
    ASSERT_TRUE(installServerVoice(catalogRow("en-amy", 0), err, nullptr, nullptr)) << err;
    EXPECT_EQ(query, "uid=en-amy&spk=0&import");
    EXPECT_EQ(packageHits(), 1);
    EXPECT_FALSE(fs::exists(root / "en-amy.pnvoice"));
    EXPECT_FALSE(fs::exists(root / "en-amy.pnvoice.downloading"));
    // A fresh install keeps the package's header as the descriptor.
    EXPECT_EQ(readFileBytes(root / "en-amy" / "speakers" / "spk-0.json"), testPackageHeader("en-amy", 0));

    ASSERT_TRUE(installServerVoice(catalogRow("en-amy", 1), err, nullptr, nullptr)) << err;
    ASSERT_TRUE(installServerVoice(catalogRow("en-amy", 0), err, nullptr, nullptr)) << err;
    EXPECT_EQ(server.hits("/voice_path.php"), 1);
    EXPECT_EQ(readFileBytes(root / "en-amy" / "speakers" / "spk-0.json"), testPackageHeader("en-amy", 0));
    EXPECT_EQ(readFileBytes(root / "en-amy" / "speakers" / "spk-1.json"),
              R"({ "uid": "en-amy", "spk": 1, "lang": "en_US", "eng": "English", "native": "English", )"
              R"("name": "test", "user_name": "Speaker 1", "sex": 1, "quality": 3 })");

    std::vector<LocalVoice> voices;
    localVoices(voices);
    EXPECT_EQ(voices.size(), 2u);
}

// The canceller polls up to 500 times 10 ms, about 5 seconds, for the stall and then cancels even
// if none was seen; a cancelled transfer keeps no partial package, so the retry downloads again
// and the package is hit twice.
TEST_F(ServerInstallTest, CancelledDownloadIsRetriedInFull) {
    stallOnce = true;
    ServerCanceler token;
    std::thread canceller([&] {
        for (int i = 0; i < 500 && !server.stalling(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        token.cancel();
    });
    EXPECT_FALSE(installServerVoice(catalogRow("en-amy", 0), err, nullptr, &token));
    canceller.join();
    EXPECT_TRUE(startsWith(err, "CURL: ")) << err;
    EXPECT_FALSE(fs::exists(root / "en-amy.pnvoice"));
    EXPECT_FALSE(fs::exists(root / "en-amy"));

    ServerCanceler fresh;
    ASSERT_TRUE(installServerVoice(catalogRow("en-amy", 0), err, nullptr, &fresh)) << err;
    EXPECT_EQ(packageHits(), 2);
    EXPECT_TRUE(fs::exists(root / "en-amy" / "speakers" / "spk-0.json"));
}

TEST_F(ServerInstallTest, CancelledExtractionResumesFromTheKeptPackage) {
    ServerCanceler token;
    bool sawDownload = false;
    // Cancels at the first extraction progress; any other progress text counts as the download
    // having been reported.
    const InstallProgress cancelOnExtract = [&](int, const std::string& text) {
        if (text == "Extracting...") {
            token.cancel();
        } else {
            sawDownload = true;
        }
    };
    err = "before";
    EXPECT_FALSE(installServerVoice(catalogRow("en-amy", 0), err, cancelOnExtract, &token));
    EXPECT_EQ(err, "before"); // a cancelled extraction leaves the error text alone
    EXPECT_TRUE(sawDownload);
    EXPECT_TRUE(fs::exists(root / "en-amy.pnvoice"));
    EXPECT_FALSE(fs::exists(root / "en-amy"));

    ASSERT_TRUE(installServerVoice(catalogRow("en-amy", 0), err, nullptr, nullptr)) << err;
    // The kept package is reused, so there is still only the first download, and it is removed
    // once installed.
    EXPECT_EQ(packageHits(), 1);
    EXPECT_FALSE(fs::exists(root / "en-amy.pnvoice"));
    EXPECT_EQ(readFileBytes(root / "en-amy" / "voice.onnx").size(), 600000u);
}

// A token cancelled in advance stops the install before the catalogue request, and stops again
// before unpacking a package that is already present, leaving err and the package untouched.
TEST_F(ServerInstallTest, ACancelBeforeAStepIsHonoured) {
    // Before the download: no request at all.
    ServerCanceler early;
    early.cancel();
    err = "before";
    EXPECT_FALSE(installServerVoice(catalogRow("en-amy", 0), err, nullptr, &early));
    EXPECT_EQ(server.hits("/voice_path.php"), 0);
    EXPECT_FALSE(fs::exists(root / "en-amy"));

    // Between the download and the unpacking: the package stays for the next attempt.
    writeFileBytes(root / "en-amy.pnvoice", packageBytes);
    EXPECT_FALSE(installServerVoice(catalogRow("en-amy", 0), err, nullptr, &early));
    EXPECT_EQ(err, "before");
    EXPECT_TRUE(fs::exists(root / "en-amy.pnvoice"));
    EXPECT_FALSE(fs::exists(root / "en-amy"));

    ASSERT_TRUE(installServerVoice(catalogRow("en-amy", 0), err, nullptr, nullptr)) << err;
    // With no token the placed package installs without any download.
    EXPECT_EQ(packageHits(), 0);
}

TEST_F(ServerInstallTest, ABrokenPackageIsFetchedAgainNextTime) {
    const std::string good = packageBytes;
    // This package has no top folder, so it downloads but is refused at extraction.
    packageBytes = makeTestPackage(testPackageHeader("en-amy", 0), makeTestZip({{"voice.onnx", "m"}}));
    EXPECT_FALSE(installServerVoice(catalogRow("en-amy", 0), err, nullptr, nullptr));
    EXPECT_TRUE(startsWith(err, "Invalid pnvoice file(archive). ")) << err;
    // A refused package is deleted, so the next attempt fetches it again and the package is hit
    // twice.
    EXPECT_FALSE(fs::exists(root / "en-amy.pnvoice"));
    EXPECT_FALSE(fs::exists(root / "en-amy"));

    packageBytes = good;
    ASSERT_TRUE(installServerVoice(catalogRow("en-amy", 0), err, nullptr, nullptr)) << err;
    EXPECT_EQ(packageHits(), 2);
}

TEST_F(ServerInstallTest, UnsafeCatalogueUidIsRefused) {
    // The uid is checked before the catalogue is asked, so no request reaches the server.
    EXPECT_FALSE(installServerVoice(catalogRow("../outside", 0), err, nullptr, nullptr));
    EXPECT_TRUE(startsWith(err, "Invalid voice uid. ")) << err;
    EXPECT_EQ(server.hits("/voice_path.php"), 0);
}

} // namespace
