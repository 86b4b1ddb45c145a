// "Add voice from files…": voice files the user has, checked and copied into the store.

#include "common/qt_osdirs.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/temphome.h"
#include "tests/support/testfiles.h"
#include "tests/support/testvoices.h"
#include "voices/localvoices.h"
#include "voices/onnxcheck.h"
#include "voices/voicefiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// The smallest ModelProto with an IR version and a graph taking one input of this name.
std::string protoModel(const std::string& inputName) {
    const std::string valueInfo = std::string("\x0a", 1) + char(inputName.size()) + inputName;
    const std::string graph = std::string("\x5a", 1) + char(valueInfo.size()) + valueInfo;
    return std::string("\x08\x08\x3a", 3) + char(graph.size()) + graph;
}

class VoiceFilesTest : public testing::Test {
protected:
    void SetUp() override {
        downloads = fs::path(home.path()) / "Downloads";
        TestVoiceSpec spec;
        spec.uid = "en_US-trio-medium";
        spec.speakers = 3;
        spec.quality = 3;
        std::string err;
        ASSERT_TRUE(makeTestVoice(downloads.string(), spec, err)) << err;
        model = downloads / spec.uid / (spec.uid + ".onnx");
        config = downloads / spec.uid / (spec.uid + ".onnx.json");
        root = voicesRoot();
    }

    // Files named like a voice, for cases that need bad ones.
    std::pair<fs::path, fs::path> files(const std::string& name, const std::string& modelBytes,
                                        const std::string& configBytes) {
        const fs::path dir = downloads / "bad";
        fs::create_directories(dir);
        writeFileBytes(dir / (name + ".onnx"), modelBytes);
        writeFileBytes(dir / (name + ".onnx.json"), configBytes);
        return {dir / (name + ".onnx"), dir / (name + ".onnx.json")};
    }

    bool import(const fs::path& onnx, const fs::path& json) {
        uid.clear();
        return importVoiceFiles(onnx.string(), json.string(), uid, err);
    }

    void expectStoreUntouched(const std::string& what) {
        std::vector<LocalVoice> voices;
        localVoices(voices);
        EXPECT_TRUE(voices.empty()) << what;
        EXPECT_TRUE(!fs::exists(root / ".tmp") || fs::is_empty(root / ".tmp")) << what;
        EXPECT_TRUE(uid.empty()) << what;
    }

    TempHome home;
    fs::path downloads;
    fs::path model;
    fs::path config;
    fs::path root;
    std::string uid;
    std::string err;
};

TEST_F(VoiceFilesTest, AddsTheVoiceWithEverySpeaker) {
    ASSERT_TRUE(import(model, config)) << err;
    EXPECT_EQ(uid, "en_US-trio-medium");
    EXPECT_EQ(readFileBytes(root / uid / (uid + ".onnx")), readFileBytes(model));
    EXPECT_TRUE(fs::exists(model)); // copied, not moved

    std::vector<LocalVoice> voices;
    localVoices(voices);
    ASSERT_EQ(voices.size(), 3u);
    LocalVoice voice;
    ASSERT_TRUE(findLocalVoice(uid, 2, voice));
    EXPECT_EQ(voice.user_name, "speaker_2"); // from the configuration's speaker_id_map
    EXPECT_EQ(voice.name, "test");
    EXPECT_EQ(voice.lang, "en_US");
    EXPECT_EQ(voice.native, "English");
    EXPECT_EQ(voice.quality, 3);
    EXPECT_EQ(voice.sex, 0);

    // The same voice again is refused and the installed one stays as it was.
    std::string firstUid = uid;
    EXPECT_FALSE(import(model, config));
    EXPECT_EQ(err, "A voice named en_US-trio-medium is already installed.");
    EXPECT_TRUE(findLocalVoice(firstUid, 0, voice));
}

TEST_F(VoiceFilesTest, BadFilesAreRefusedAndLeaveNothing) {
    const std::string goodModel = readFileBytes(model);
    const std::string goodConfig = readFileBytes(config);
    struct Case {
        const char* what;
        std::pair<fs::path, fs::path> paths;
        std::string error;
    };
    const Case cases[] = {
        {"text as model", files("text", "{\"not\": \"a model\"}", goodConfig),
         "text.onnx is not a Piper voice model: it is not an ONNX model."},
        {"cut-off model", files("cut", goodModel.substr(0, goodModel.size() / 2), goodConfig),
         "cut.onnx is not a Piper voice model: it is not an ONNX model."},
        {"empty model", files("empty", "", goodConfig),
         "empty.onnx is not a Piper voice model: it is not an ONNX model."},
        {"model of another kind", files("other", protoModel("pixels"), goodConfig),
         "other.onnx is not a Piper voice model: the model takes no \"input\", so it is not a Piper voice."},
        {"config not JSON", files("nojson", goodModel, "phoneme_id_map"),
         "nojson.onnx.json is not a voice configuration: it is not JSON."},
        {"config without phoneme_id_map", files("noids", goodModel, "{\"audio\": {\"sample_rate\": 22050}}"),
         "noids.onnx.json has no phoneme_id_map, so it is not a Piper voice configuration."},
        {"ids that are not lists",
         files("flat", goodModel, "{\"phoneme_id_map\": {\"^\": 1, \"_\": 0, \"$\": 2, \"a\": 3}}"),
         "flat.onnx.json is damaged: its phoneme_id_map gives \"$\" something other than a list of ids."},
        {"ids that are not numbers",
         files("words", goodModel, "{\"phoneme_id_map\": {\"^\": [\"one\"], \"_\": [0], \"$\": [2]}}"),
         "words.onnx.json is damaged: its phoneme_id_map gives \"^\" something other than a list of ids."},
        {"no end symbol", files("noend", goodModel, "{\"phoneme_id_map\": {\"^\": [1], \"_\": [0]}}"),
         "noend.onnx.json is damaged: its phoneme_id_map lacks the symbol \"$\"."},
        {"unknown phoneme type",
         files("ptype", goodModel,
               "{\"phoneme_type\": \"pinyin\", \"phoneme_id_map\": {\"^\": [1], \"_\": [0], \"$\": [2]}}"),
         "ptype.onnx.json uses the phoneme type \"pinyin\", which this version cannot speak."},
        {"impossible sample rate",
         files(
             "rate", goodModel,
             "{\"audio\": {\"sample_rate\": -5}, \"phoneme_id_map\": {\"^\": [1], \"_\": [0], \"$\": [2]}}"),
         "rate.onnx.json gives a sample rate of -5 Hz, which no voice model has."},
        {"mismatched names",
         {model, downloads / "bad" / "text.onnx.json"},
         "The configuration must be named en_US-trio-medium.onnx.json, after its model, not text.onnx.json."},
        {"model without its configuration",
         {downloads / "lonely" / "en_US-trio-medium.onnx",
          downloads / "lonely" / "en_US-trio-medium.onnx.json"},
         "en_US-trio-medium.onnx.json was not found beside en_US-trio-medium.onnx. A Piper voice comes as "
         "two files: "
         "choose both, or keep them in one folder."},
        {"a built-in voice's name", files("espeak-en-us", goodModel, goodConfig),
         "espeak-en-us.onnx cannot name a voice."},
        {"not a model name",
         {downloads / "bad" / "text.onnx.json", config},
         "text.onnx.json is not a voice model: its name must end in \".onnx\"."},
    };
    fs::create_directories(downloads / "lonely");
    fs::copy_file(model, downloads / "lonely" / "en_US-trio-medium.onnx");
    for (const Case& c : cases) {
        EXPECT_FALSE(import(c.paths.first, c.paths.second)) << c.what;
        EXPECT_EQ(err, c.error) << c.what;
        expectStoreUntouched(c.what);
    }
    // A minimal model shaped like a Piper voice passes the model check.
    std::string why;
    writeFileBytes(downloads / "minimal.onnx", protoModel("input"));
    EXPECT_TRUE(checkPiperModelFile((downloads / "minimal.onnx").string(), why)) << why;
}

TEST_F(VoiceFilesTest, FullDiskLeavesNothing) {
    {
        // Room for the model, not for its (larger) configuration.
        FileSizeLimit full(fs::file_size(model) + 100);
        EXPECT_FALSE(import(model, config));
    }
    EXPECT_EQ(err, "Copying en_US-trio-medium.onnx.json failed. File too large");
    expectStoreUntouched("full disk");
    ASSERT_TRUE(import(model, config)) << err;
}

} // namespace
