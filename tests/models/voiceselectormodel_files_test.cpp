// "Add voice from files…" through VoiceSelectorModel: which files make one voice, the import on the
// model's worker, the reloaded list on success and one escaped error box on failure.

#include "tests/models/voiceselectormodel_fixture.h"

#include "common/jsonobject.h"
#include "common/qt_osdirs.h"
#include "tests/support/eventloop.h"

#include <QSignalSpy>
#include <QUrl>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Fixture for addVoiceFiles: makeFiles writes voices outside the store, installed() looks inside
// it, and boxes records every message box request made while the test runs.
class AddVoiceFilesTest : public VoiceSelectorTest {
protected:
    // A generated voice in a downloads folder, outside the store: its model file.
    fs::path makeFiles(const std::string& uid) {
        TestVoiceSpec spec;
        spec.uid = uid;
        spec.name = uid;
        std::string err;
        // The voice goes below home/downloads rather than the store, so only the import can put it
        // into voicesRoot().
        EXPECT_TRUE(makeTestVoice(home.path() + "/downloads", spec, err)) << err;
        // The returned path is built, not checked; the tests derive the configuration from it by
        // appending ".json", e.g. downloads/both/both.onnx.json.
        return fs::path(home.path()) / "downloads" / uid / (uid + ".onnx");
    }

    static QUrl url(const fs::path& path) {
        // addVoiceFiles takes file URLs, as a file dialog would hand them over.
        return QUrl::fromLocalFile(QString::fromStdString(path.string()));
    }

    // True when a folder named after the uid exists under voicesRoot(), which is what a completed
    // import leaves.
    bool installed(const std::string& uid) const { return fs::exists(fs::path(voicesRoot()) / uid); }

    MessageBoxes boxes;
};

} // namespace

TEST_F(AddVoiceFilesTest, AddsTheVoiceFromItsModelWithOrWithoutItsConfigurationChosen) {
    QSignalSpy added(model.get(), &VoiceSelectorModel::voiceFilesAdded);
    QSignalSpy loaded(model.get(), &VoiceSelectorModel::localVoicesLoaded);
    // beside chooses only the model and leaves its configuration next to it; both moves the
    // configuration away, so both files must be chosen; config-only chooses just the .onnx.json.
    const struct {
        const char* uid;
        bool chooseModel;
        bool chooseConfig;
        bool configElsewhere;
    } cases[] = {
        {"beside", true, false, false},
        {"both", true, true, true},
        {"config-only", false, true, false},
    };
    // Voices added so far. After each case the voiceFilesAdded count and localVoicesLoaded's
    // argument should both equal it; after the second case, both are 2.
    int count = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uid);
        const fs::path onnx = makeFiles(c.uid);
        fs::path config = onnx.string() + ".json";
        if (c.configElsewhere) {
            // For "both" this is home/elsewhere/both.onnx.json, a folder the model file is not in.
            const fs::path moved = fs::path(home.path()) / "elsewhere" / config.filename();
            fs::create_directories(moved.parent_path());
            fs::rename(config, moved);
            config = moved;
        }
        QList<QUrl> chosen;
        if (c.chooseModel) {
            chosen << url(onnx);
        }
        if (c.chooseConfig) {
            chosen << url(config);
        }
        model->addVoiceFiles(chosen);
        // The busy flag is already up when addVoiceFiles returns, before the worker has run.
        EXPECT_TRUE(model->isLoadingLocalVoices());
        // Waiting for the signal alone is not enough: waitIdle also lets the reload that follows
        // the import finish before the list is read.
        ASSERT_TRUE(waitUntil([&] { return added.count() == count + 1; }));
        ASSERT_TRUE(waitIdle());
        ++count;
        EXPECT_EQ(added.last().at(0).toString().toStdString(), c.uid);
        EXPECT_TRUE(installed(c.uid));
        // The list was read again and holds the new voice.
        EXPECT_EQ(loaded.last().at(0).toInt(), count);
        const std::vector<std::string> names = localNames();
        EXPECT_NE(std::find(names.begin(), names.end(), c.uid), names.end());
    }
    // None of the three imports raised a box.
    EXPECT_EQ(boxes.count(), 0);
}

TEST_F(AddVoiceFilesTest, RefusesWhatIsNotOneVoiceWithOneEscapedMessageAndKeepsNothing) {
    const fs::path good = makeFiles("good");
    const fs::path other = makeFiles("other");
    // A configuration that cannot drive the engine, under a name that is markup.
    const fs::path marked = makeFiles("a<b>");
    const fs::path markedConfig = marked.string() + ".json";
    // The file keeps everything makeTestVoice wrote, except that phoneme_id_map becomes an empty
    // object.
    JSONObject config = JSONObject::parseFile(markedConfig.string());
    config.set("phoneme_id_map", JSONObject::newObject());
    // trunc drops the old text, so the file holds only the edited JSON.
    std::ofstream(markedConfig, std::ios::trunc) << config.toString();
    const fs::path text = fs::path(home.path()) / "notes.txt";
    std::ofstream(text) << "not a voice";

    QSignalSpy added(model.get(), &VoiceSelectorModel::voiceFilesAdded);
    QSignalSpy loaded(model.get(), &VoiceSelectorModel::localVoicesLoaded);
    const QString choose = QStringLiteral("Choose one voice: its .onnx file, and its .onnx.json file when it "
                                          "is not in the same folder.");
    const struct {
        const char* what;
        QList<QUrl> files;
        QString message;
    } cases[] = {
        {"two models", {url(good), url(other)}, choose},
        {"not a voice file", {url(text)}, choose},
        {"a model with another voice's configuration",
         {url(good), url(other.string() + ".json")},
         QStringLiteral(
             "The configuration must be named good.onnx.json, after its model, not other.onnx.json.")},
        {"no phoneme_id_map",
         {url(marked)},
         QStringLiteral(
             "a&lt;b&gt;.onnx.json has no phoneme_id_map, so it is not a Piper voice configuration.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case must add exactly one box, so message(before) is the box that case produced.
        const int before = boxes.count();
        model->addVoiceFiles(c.files);
        ASSERT_TRUE(waitUntil([&] { return boxes.count() == before + 1; }));
        ASSERT_TRUE(waitIdle());
        EXPECT_EQ(boxes.message(before), c.message);
    }
    // Gives late events time to arrive, so a second box from any case would show in the count
    // below.
    spinFor(100);
    EXPECT_EQ(boxes.count(), static_cast<int>(std::size(cases)));
    EXPECT_EQ(added.count(), 0);
    EXPECT_EQ(loaded.count(), 0);
    // The uid with markup is checked too, so no voice reached the store under any name.
    for (const char* uid : {"good", "other", "a<b>"}) {
        EXPECT_FALSE(installed(uid)) << uid;
    }
    // Staging below the store must be absent or empty: a refused import leaves no partial copy.
    const fs::path staging = fs::path(voicesRoot()) / ".tmp";
    EXPECT_TRUE(!fs::exists(staging) || fs::is_empty(staging));
}
