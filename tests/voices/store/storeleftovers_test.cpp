#include "voices/storeleftovers.h"

#include "common/qt_osdirs.h"
#include "tests/support/temphome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A file last written `age` ago, in a folder last changed then too.
void writeFile(const fs::path& path, std::chrono::seconds age) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << "partial";
    const fs::file_time_type then = fs::file_time_type::clock::now() - age;
    fs::last_write_time(path, then);
    fs::last_write_time(path.parent_path(), then);
}

// A killed installation leaves an unpacked package, a staging folder, partial downloads and descriptor
// temporaries: they go at the next start, unless something may still be writing them or a later
// attempt can resume them.
TEST(StoreLeftoversTest, StaleLeftoversGoAndEverythingElseStays) {
    TempHome home;
    const fs::path root = fs::u8path(voicesRoot());
    const struct {
        fs::path path;
        std::chrono::seconds age;
        bool removed;
    } cases[] = {
        {root / ".tmp" / "en_US-big" / "model.onnx", 1h, true},                   // unpacked package
        {root / ".tmp" / "mine.onnx.import" / "mine.onnx", 1h, true},             // files being added
        {root / ".tmp" / "en_US-fresh" / "model.onnx", 1min, false},              // still being written
        {root / ".tmp" / "en_US-cut.download" / "m.onnx.downloading", 2h, false}, // resumable
        {root / ".tmp" / "en_US-old.download" / "m.onnx.downloading", 48h, true},
        {root / "en_US-x.pnvoice.downloading", 2h, false},
        {root / "en_US-y.pnvoice.downloading", 48h, true},
        {root / "v" / "speakers" / "spk-3.json.tmp", 1h, true},
        {root / "v" / "speakers" / "spk-0.json", 48h, false},
        {root / "v" / "v.onnx", 48h, false},
        {root / "v" / "v.onnx.json", 48h, false},
    };
    for (const auto& c : cases) {
        writeFile(c.path, c.age);
    }
    // A folder's age is that of the newest thing in it.
    writeFile(root / ".tmp" / "en_US-busy" / "old.onnx", 1h);
    writeFile(root / ".tmp" / "en_US-busy" / "new.onnx", 0s);

    EXPECT_EQ(removeVoiceStoreLeftovers(), 5);
    for (const auto& c : cases) {
        EXPECT_EQ(fs::exists(c.path), !c.removed) << c.path;
    }
    EXPECT_TRUE(fs::exists(root / ".tmp" / "en_US-busy" / "old.onnx"));
    EXPECT_EQ(removeVoiceStoreLeftovers(), 0);
}

// A link among the leftovers is removed as a link: what it points to stays.
TEST(StoreLeftoversTest, LinksAreNeverFollowed) {
    TempHome home;
    const fs::path root = fs::u8path(voicesRoot());
    const fs::path outside = fs::path(home.path()) / "documents";
    writeFile(outside / "thesis.txt", 48h);
    fs::create_directories(root / ".tmp");
    fs::create_directory_symlink(outside, root / ".tmp" / "en_US-link");
    fs::last_write_time(outside, fs::file_time_type::clock::now() - 48h);
    removeVoiceStoreLeftovers();
    EXPECT_TRUE(fs::exists(outside / "thesis.txt"));
}

} // namespace
