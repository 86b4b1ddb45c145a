// Reading the collection's index: what becomes a record, and what is left out.

#include "voices/piperindex.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

// One index entry in the collection's format.
struct Entry {
    // Only quality has a default in the constructor; sizeBytes, speakers and english keep the
    // defaults below until a test overwrites them before calling json().
    Entry(std::string k, std::string c, std::vector<std::string> f, std::string q = "medium")
        : key(std::move(k)), code(std::move(c)), files(std::move(f)), quality(std::move(q)) {}

    std::string key;
    std::string code;
    std::vector<std::string> files; // each listed with sizeBytes and MD5 "abc"
    std::string quality;
    // Spliced into the JSON without quotes, so a test can put in any JSON token here, such as a
    // huge number, a negative number or null.
    std::string sizeBytes = "10";
    // A raw JSON fragment that supplies both num_speakers and speaker_id_map. The default is one
    // speaker with an empty map.
    std::string speakers = "\"num_speakers\": 1, \"speaker_id_map\": {}";
    std::string english; // empty: "Lang <code>"

    // Produces one member, "key": {...}, not a whole object; indexOf wraps the members in braces.
    // Every file gets the same size and the MD5 "abc". The native and country names are derived
    // from the code, for example "Native aa_AA" and "Land aa_AA".
    std::string json() const {
        std::string list;
        for (const std::string& path : files) {
            // A comma goes in only before the second and later files, because list is still empty
            // while the first file is added.
            list += (list.empty() ? "" : ",") +
                    ("\"" + path + "\": {\"size_bytes\": " + sizeBytes + ", \"md5_digest\": \"abc\"}");
        }
        return "\"" + key + "\": {\"name\": \"n\", \"quality\": \"" + quality + "\", " + speakers +
               ", \"language\": {\"code\": \"" + code + "\", \"name_english\": \"" +
               (english.empty() ? "Lang " + code : english) + "\", \"name_native\": \"Native " + code +
               "\", \"country_english\": \"Land " + code + "\"}, \"files\": {" + list + "}}";
    }
};

// Joins the entries' members into one JSON object: the first member opens with "{", each later one
// with ",", and the closing brace is added at the end.
std::string indexOf(const std::vector<Entry>& entries) {
    std::string text;
    for (const Entry& e : entries) {
        text += (text.empty() ? "{" : ",") + e.json();
    }
    return text + "}";
}

// The three files of one voice: the .onnx model, its .onnx.json config and MODEL_CARD. folder is
// joined without a separator, so it must end in '/'.
std::vector<std::string> voiceFiles(const std::string& folder, const std::string& key) {
    return {folder + key + ".onnx", folder + key + ".onnx.json", folder + "MODEL_CARD"};
}

// Each of the six rejected entries differs from the good one in one way: a key containing "..", a
// folder containing "..", an absolute folder, no .onnx model, a model and a config in different
// folders, or an empty language code.
TEST(PiperIndexTest, OnlyUsableEntriesBecomeRecords) {
    const std::string text = indexOf({
        {"aa_AA-good-medium", "aa_AA", voiceFiles("aa/aa_AA/good/medium/", "aa_AA-good-medium")},
        {"../climb", "aa_AA", voiceFiles("aa/", "climb")},
        {"aa_AA-dots-low", "aa_AA", voiceFiles("aa/../../", "aa_AA-dots-low")},
        {"aa_AA-rooted-low", "aa_AA", voiceFiles("/etc/", "aa_AA-rooted-low")},
        {"aa_AA-nomodel-low", "aa_AA", {"aa/x/aa_AA-nomodel-low.onnx.json"}},
        {"aa_AA-apart-low", "aa_AA", {"aa/x/apart.onnx", "aa/y/apart.onnx.json"}},
        {"bb_BB-nolang-low", "", voiceFiles("bb/", "bb_BB-nolang-low")},
    });
    PiperIndex index;
    std::string err;
    ASSERT_TRUE(parsePiperIndex(text, index, err)) << err;
    // There is one language because only aa_AA keeps a record; the rejected aa_AA entries add
    // nothing more, and the entry with an empty code adds no language.
    ASSERT_EQ(index.langs.size(), 1u);
    ASSERT_EQ(index.voices["aa_AA"].size(), 1u);
    EXPECT_EQ(index.voices["aa_AA"][0].uid, "aa_AA-good-medium");
    ASSERT_EQ(index.files.size(), 1u);
    const PiperVoiceFiles& files = index.files.at("aa_AA-good-medium");
    // folder is the model path's directory, including the trailing slash.
    EXPECT_EQ(files.folder, "aa/aa_AA/good/medium/");
    EXPECT_EQ(files.model.path, "aa/aa_AA/good/medium/aa_AA-good-medium.onnx");
    // 10 comes from Entry's default sizeBytes.
    EXPECT_EQ(files.model.size, 10);
    EXPECT_EQ(files.config.md5, "abc");

    // A top-level array, a truncated object and an empty string all fail with the same message,
    // even though index is reused after a successful parse.
    for (const std::string& broken : {std::string("[1, 2]"), std::string("{\"cut\": "), std::string()}) {
        EXPECT_FALSE(parsePiperIndex(broken, index, err)) << broken;
        EXPECT_EQ(err, "The voice index is not valid JSON.");
    }
}

// Sizes no file can have are unknown, not a sum that overflows into a nonsense download size.
TEST(PiperIndexTest, ImpossibleFileSizesReadAsUnknown) {
    // The largest int64, a negative number and null are each expected to read as an unknown size
    // of -1 for both the model and the config.
    for (const std::string& size :
         {std::string("9223372036854775807"), std::string("-5"), std::string("null")}) {
        Entry entry("aa_AA-big-medium", "aa_AA", voiceFiles("a/", "aa_AA-big-medium"));
        entry.sizeBytes = size;
        PiperIndex index;
        std::string err;
        ASSERT_TRUE(parsePiperIndex(indexOf({entry}), index, err)) << err;
        const PiperVoiceFiles& files = index.files.at("aa_AA-big-medium");
        EXPECT_EQ(files.model.size, -1) << size;
        EXPECT_EQ(files.config.size, -1) << size;
        // With unknown file sizes the record's size is 0, not a sum of the -1 values.
        EXPECT_EQ(index.voices["aa_AA"].at(0).size, 0) << size;
    }
}

TEST(PiperIndexTest, SpeakersLanguagesAndQualities) {
    // Three speakers, but the map names only ids 0 and 1, and lists them out of id order. The rows
    // are expected in id order, and the unnamed id 2 becomes "Speaker 2".
    Entry multi("cc_CC-multi-high", "cc_CC", voiceFiles("c/", "cc_CC-multi-high"), "high");
    multi.speakers = "\"num_speakers\": 3, \"speaker_id_map\": {\"zoe\": 1, \"al\": 0}";
    // A different code, cc_DD, with the same English name as cc_CC, so the two languages collide
    // on name.
    Entry sameName("cc_DD-other-x_low", "cc_DD", voiceFiles("d/", "cc_DD-other-x_low"), "x_low");
    sameName.english = "Lang cc_CC";
    // "super" is not a quality the index knows; the test below expects it to read as 2.
    const Entry unknownQuality("dd_DD-odd-super", "dd_DD", voiceFiles("e/", "dd_DD-odd-super"), "super");
    const std::string text = indexOf({multi, sameName, unknownQuality});
    PiperIndex index;
    std::string err;
    ASSERT_TRUE(parsePiperIndex(text, index, err)) << err;

    const std::vector<ServerVoice>& rows = index.voices["cc_CC"];
    ASSERT_EQ(rows.size(), 3u);
    // The expected (spk, user_name) pair for each row, in order.
    const std::pair<int, std::string> speakers[] = {{0, "al"}, {1, "zoe"}, {2, "Speaker 2"}};
    for (size_t i = 0; i < rows.size(); ++i) {
        // seq counts from 1 within one language's list.
        EXPECT_EQ(rows[i].seq, static_cast<int>(i) + 1);
        EXPECT_EQ(rows[i].spk, speakers[i].first);
        EXPECT_EQ(rows[i].user_name, speakers[i].second);
        EXPECT_EQ(rows[i].name, "n");
    }
    EXPECT_EQ(rows[0].quality, 3);
    EXPECT_EQ(index.voices["cc_DD"][0].quality, 0);
    EXPECT_EQ(index.voices["dd_DD"][0].quality, 2);
    // A single-speaker voice with an empty speaker map takes the entry's name, "n", as its
    // user_name.
    EXPECT_EQ(index.voices["dd_DD"][0].user_name, "n");

    // Two languages of the same name are told apart by their country.
    ASSERT_EQ(index.langs.size(), 3u);
    // The languages are ordered cc_CC, cc_DD, dd_DD. Colliding English names get the country in
    // parentheses, while the unique dd_DD name gets none.
    EXPECT_EQ(index.langs[0].lang, "cc_CC");
    EXPECT_EQ(index.langs[0].name, "Lang cc_CC (Land cc_CC)");
    EXPECT_EQ(index.langs[1].name, "Lang cc_CC (Land cc_DD)");
    EXPECT_EQ(index.langs[2].name, "Lang dd_DD");
    EXPECT_EQ(index.langs[2].native, "Native dd_DD");
    EXPECT_EQ(index.langs[2].seq, 3);
}

} // namespace
