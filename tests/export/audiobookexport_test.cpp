/*
 * Exercises tts_export_audiobook end to end: the fixture writes each segment's WAV and
 * sentence-length file into a temporary project, runs the export into an export folder, and the
 * tests read the results back. Encoded files are inspected with libavformat through probe and
 * decodeAudio, WAV output as raw samples, subtitles with a regex parser and loudness with
 * libebur128. Expected times come from sentence lengths in samples at 22050 Hz plus the configured
 * sentence, segment and chapter pauses. The last test checks limitPeaks directly on float samples.
 */
#include "exportfixtures.h"

#include "export/audiobookexport.h"
#include "project/sentencelengths.h"
#include "project/ttsproject.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <ebur128.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Sample rate of every fixture WAV; seconds in the tests are sample counts divided by it, e.g.
// 11025 samples = 0.5 s.
constexpr int kRate = 22050;
constexpr int kLeadIn = 441; // 20 ms of silence before each sentence's sound, as a voice leaves it

// Sentences end at ". " in these fixtures.
std::vector<std::string> splitSentences(const std::string& text) {
    std::vector<std::string> out;
    size_t from = 0;
    while (from < text.size()) {
        size_t dot = text.find(". ", from);
        // Each piece keeps its ". ", and text with no final ". " ends at the string's end, so "A.
        // B" gives "A. " and "B"; empty text gives no pieces.
        const size_t end = dot == std::string::npos ? text.size() : dot + 2;
        out.push_back(text.substr(from, end - from));
        from = end;
    }
    return out;
}

// Skips exactly the 44-byte header that writeTestWav produces and reads the rest as native-endian
// 16-bit samples, so it relies on the exported WAV having a header of that size.
std::vector<int16_t> readWavSamples(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples((bytes.size() - 44) / 2);
    std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
    return samples;
}

// A project whose segments each speak some sentences with a tone; every sentence starts with a short
// silence, as synthesised sentences do.
class AudiobookExportTest : public ::testing::Test {
protected:
    // The project lives in the temporary directory so segWav and segSentenceLengths resolve there;
    // the export folder is created up front because exportedNames iterates it.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        project_.load(dir_.filePath("project").toStdString());
        out_ = dir_.filePath("export").toStdString();
        fs::create_directories(out_);
    }

    // amplitude in 0..1; lengths in samples per sentence.
    ProjectSeg addSegment(int id, const std::vector<int>& lengths, double amplitude = 0.25, int voice = 0,
                          const std::string& chapter = std::string()) {
        ProjectSeg seg;
        seg.id = id;
        seg.voice_id = voice;
        std::vector<int16_t> all;
        std::vector<int64_t> counts;
        for (size_t i = 0; i < lengths.size(); ++i) {
            // Every sentence ends in ". ", so splitSentences yields one piece per entry of
            // lengths, matching the counts written below.
            seg.text += "Sentence " + std::to_string(i + 1) + " of " + std::to_string(id) + ". ";
            // Each sentence is kLeadIn zeros then a tone, so every length must exceed 441: 4410
            // gives 441 silent and 3969 tone samples. The tone frequency 300 + 40 * id differs per
            // segment.
            std::vector<int16_t> s(kLeadIn, 0);
            const std::vector<int16_t> tone =
                testToneSamples(static_cast<size_t>(lengths[i] - kLeadIn), kRate, 300 + 40 * id, amplitude);
            s.insert(s.end(), tone.begin(), tone.end());
            all.insert(all.end(), s.begin(), s.end());
            // The recorded length includes the lead-in, so counts sum to the WAV's sample count.
            counts.push_back(lengths[i]);
        }
        if (!chapter.empty()) {
            seg.chapter = true;
            seg.chapterTitle = chapter;
        }
        // EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in functions
        // returning void.
        EXPECT_TRUE(writeTestWav(project_.segWav(id).string(), all, kRate, 1));
        std::string error;
        EXPECT_TRUE(writeSentenceLengths(project_.segSentenceLengths(id), counts, error)) << error;
        segs_.push_back(seg);
        return seg;
    }

    // A chapter title whose audio is empty, as text that says nothing gives.
    void addSilentTitle(int id, const std::string& title) {
        // The WAV has zero samples and no sentence-lengths file is written; the text holds no ".
        // ", so splitSentences returns it as one piece.
        ProjectSeg seg;
        seg.id = id;
        seg.text = "* * *";
        seg.chapter = true;
        seg.chapterTitle = title;
        EXPECT_TRUE(writeTestWav(project_.segWav(id).string(), {}, kRate, 1));
        segs_.push_back(seg);
    }

    void run(const AudiobookOptions& options, AudiobookResult* result = nullptr,
             const ExportProgress& progress = nullptr) {
        // segs_ is passed in the order segments were added, which the tests treat as play order.
        tts_export_audiobook(project_, segs_, voiceOf, splitSentences, out_, options, progress, ctx_, result);
    }
    std::string exported(const std::string& name) const {
        // Names are converted as UTF-8 both ways, so percent-encoded chapter file names compare as
        // written in the tests.
        return (fs::path(out_) / fs::u8path(name)).u8string();
    }
    std::vector<std::string> exportedNames() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(out_)) {
            names.push_back(entry.path().filename().u8string());
        }
        // Sorted so expected lists compare regardless of directory iteration order.
        std::sort(names.begin(), names.end());
        return names;
    }
    static ProjectVoice voiceOf(int) { return ProjectVoice(); }

    QTemporaryDir dir_;
    TTSProject project_;
    std::string out_;
    std::vector<ProjectSeg> segs_;
    TTSExportContext ctx_;
};

// Chapter bounds in seconds, converted from the container's time base.
struct ProbedChapter {
    std::string title;
    double start = 0;
    double end = 0;
};

// Container facts read by probe; everything stays default when the file does not open.
struct Probed {
    std::vector<ProbedChapter> chapters;
    std::map<std::string, std::string> tags;
    bool cover = false;
    std::string codec;
};

// Opens the file with libavformat and collects chapters, global tags, whether a cover stream
// exists and the audio codec name; it closes the input before returning.
Probed probe(const std::string& path) {
    Probed p;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) {
        return p;
    }
    avformat_find_stream_info(fmt, nullptr);
    for (unsigned i = 0; i < fmt->nb_chapters; ++i) {
        const AVChapter* c = fmt->chapters[i];
        const AVDictionaryEntry* t = av_dict_get(c->metadata, "title", nullptr, 0);
        p.chapters.push_back(
            {t ? t->value : "", c->start * av_q2d(c->time_base), c->end * av_q2d(c->time_base)});
    }
    const AVDictionaryEntry* e = nullptr;
    // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, and passing the previous entry
    // walks the whole dictionary.
    while ((e = av_dict_get(fmt->metadata, "", e, AV_DICT_IGNORE_SUFFIX))) {
        p.tags[e->key] = e->value;
    }
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        // A cover is a stream flagged as attached picture; otherwise the audio stream names the
        // codec, the last audio stream winning.
        if (fmt->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC) {
            p.cover = true;
        } else if (fmt->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            p.codec = avcodec_get_name(fmt->streams[i]->codecpar->codec_id);
        }
    }
    avformat_close_input(&fmt);
    return p;
}

TEST_F(AudiobookExportTest, M4bCarriesChapterMarksTagsAndCover) {
    addSegment(1, {11025});
    addSegment(2, {4410}, 0.25, 0, "Chapter One");
    addSegment(3, {22050, 8820});
    addSegment(4, {4410}, 0.25, 0, "Chapter Two");
    addSegment(5, {11025});
    QImage cover(64, 64, QImage::Format_RGB32);
    cover.fill(Qt::darkCyan);
    const std::string coverPath = dir_.filePath("cover.png").toStdString();
    ASSERT_TRUE(cover.save(QString::fromStdString(coverPath)));

    AudiobookOptions options;
    options.audioExt = ".m4b";
    // Sentence, segment and chapter pause in milliseconds, as the timelines below use them.
    options.pauses = {200, 500, 1000};
    options.tags.title = "The Book";
    options.tags.album = "The Book";
    options.tags.artist = "A. Writer";
    options.tags.coverPath = coverPath;
    run(options);
    ASSERT_TRUE(ctx_.ok) << ctx_.error;
    EXPECT_EQ(exportedNames(), std::vector<std::string>{"audio.m4b"});

    Probed p = probe(exported("audio.m4b"));
    EXPECT_EQ(p.codec, "aac");
    EXPECT_EQ(p.tags["title"], "The Book");
    EXPECT_EQ(p.tags["album"], "The Book");
    EXPECT_EQ(p.tags["artist"], "A. Writer");
    EXPECT_TRUE(p.cover);
    // The segments before the first title form a chapter named after the book. Chapter two starts after
    // segment 1 (0.5 s), a pause around the title (1 s), the title (0.2 s), a pause (1 s), segment 3
    // (1 s + 0.2 s + 0.4 s) and a pause before the next title (1 s).
    ASSERT_EQ(p.chapters.size(), 3u);
    // Segment 1 (0.5 s) plus the chapter pause before the title: the pause before a title belongs
    // to the chapter it ends.
    const double second = 0.5 + 1.0;
    // 1.5 + 0.2 + 1.0 + 1.6 + 1.0 = 5.3 s.
    const double third = second + 0.2 + 1.0 + 1.6 + 1.0;
    // The last chapter is title 0.2 s, chapter pause 1 s and segment 5 0.5 s, ending at 7.0 s with
    // no pause after the final segment.
    const std::vector<ProbedChapter> expected = {{"The Book", 0, second},
                                                 {"Chapter One", second, third},
                                                 {"Chapter Two", third, third + 0.2 + 1.0 + 0.5}};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(p.chapters[i].title, expected[i].title);
        EXPECT_NEAR(p.chapters[i].start, expected[i].start, 0.001) << i;
        EXPECT_NEAR(p.chapters[i].end, expected[i].end, 0.001) << i;
    }
    const DecodedAudio audio = decodeAudio(exported("audio.m4b"));
    // 7.0 s is 154350 samples; 0.05 s of slack allows for the encoder's frame rounding.
    EXPECT_NEAR(static_cast<double>(audio.samples) / kRate, expected.back().end, 0.05);
}

TEST_F(AudiobookExportTest, OneFilePerChapterNumberedInPlayOrder) {
    // The first segment carries a title, so no book-named chapter is added and segment 2 joins
    // chapter 01; ':' and '/' become %3a and %2f in file names, and track reads number/total.
    addSegment(1, {4410}, 0.25, 0, "Opening: a/b");
    addSegment(2, {8820});
    addSegment(3, {4410}, 0.25, 0, "Second");
    AudiobookOptions options;
    options.audioExt = ".mp3";
    options.perChapter = true;
    options.subtitles = "srt";
    options.tags.album = "Book";
    run(options);
    ASSERT_TRUE(ctx_.ok) << ctx_.error;
    EXPECT_EQ(exportedNames(), (std::vector<std::string>{"01 Opening%3a a%2fb.mp3", "01 Opening%3a a%2fb.srt",
                                                         "02 Second.mp3", "02 Second.srt"}));
    Probed second = probe(exported("02 Second.mp3"));
    EXPECT_EQ(second.codec, "mp3");
    EXPECT_EQ(second.tags["title"], "Second");
    EXPECT_EQ(second.tags["track"], "2/2");
    EXPECT_EQ(second.tags["album"], "Book");
}

struct ParsedCue {
    double start = 0;
    double end = 0;
    std::string text;
};

// Converts captured digit groups to seconds, e.g. "00", "01", "02", "250" gives 62.25.
double parseTime(const std::string& h, const std::string& m, const std::string& s, const std::string& ms) {
    return std::stoi(h) * 3600 + std::stoi(m) * 60 + std::stoi(s) + std::stoi(ms) / 1000.0;
}

// Parses SRT (numbered blocks, comma) or WebVTT (a header, point); an unparsable block fails the test.
std::vector<ParsedCue> parseCues(const std::string& path, bool vtt) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::string all = text.str();
    if (vtt) {
        // The header must be at offset 0; dropping its 8 characters leaves both formats as a plain
        // run of blocks.
        EXPECT_EQ(all.rfind("WEBVTT\n\n", 0), 0u);
        all = all.substr(8);
    }
    // A cue is timing line, exactly one text line and a blank line; SRT blocks also start with
    // their number.
    const std::regex block(
        vtt ? R"((\d\d):(\d\d):(\d\d)\.(\d\d\d) --> (\d\d):(\d\d):(\d\d)\.(\d\d\d)\n([^\n]+)\n\n)"
            : R"((\d+)\n(\d\d):(\d\d):(\d\d),(\d\d\d) --> (\d\d):(\d\d):(\d\d),(\d\d\d)\n([^\n]+)\n\n)");
    std::vector<ParsedCue> cues;
    size_t consumed = 0;
    for (std::sregex_iterator it(all.begin(), all.end(), block), end; it != end; ++it) {
        const std::smatch& m = *it;
        // Each match must begin where the previous one ended, so stray text between cues fails the
        // test instead of being skipped by the iterator.
        EXPECT_EQ(static_cast<size_t>(m.position(0)), consumed) << "unparsable text before a cue";
        consumed = static_cast<size_t>(m.position(0) + m.length(0));
        // In SRT group 1 is the cue number, shifting the four start and four end time groups by
        // one; group o + 8 is the text.
        const int o = vtt ? 1 : 2;
        if (!vtt) {
            // SRT numbering must start at 1 and rise by one per cue.
            EXPECT_EQ(std::stoi(m[1]), static_cast<int>(cues.size() + 1));
        }
        cues.push_back({parseTime(m[o], m[o + 1], m[o + 2], m[o + 3]),
                        parseTime(m[o + 4], m[o + 5], m[o + 6], m[o + 7]), m[o + 8]});
    }
    EXPECT_EQ(consumed, all.size()) << "unparsable text after the last cue";
    return cues;
}

// Where sound starts after at least 50 ms of silence: the first non-silent sample of each sentence.
std::vector<double> onsets(const std::vector<int16_t>& samples) {
    std::vector<double> found;
    // Starting at a full second of quiet makes sound at sample 0 count as an onset. kRate / 20 =
    // 1102 samples, about 50 ms, longer than the 441-sample lead-in, so only gaps that include a
    // pause produce onsets.
    int quiet = kRate;
    for (size_t i = 0; i < samples.size(); ++i) {
        // 100 out of 32767 separates the silent lead-in and pauses from the tone's near-zero
        // samples, which never stay that low for 50 ms.
        if (std::abs(samples[i]) > 100) {
            if (quiet >= kRate / 20) {
                found.push_back(static_cast<double>(i) / kRate);
            }
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return found;
}

TEST_F(AudiobookExportTest, OneCuePerSentenceStartingWhereItsSpeechStarts) {
    addSegment(1, {11025, 6615, 8820});
    addSegment(2, {4410}, 0.25, 0, "A Title");
    addSegment(3, {13230, 22050});
    AudiobookOptions options;
    options.audioExt = ".wav";
    options.pauses = {240, 600, 1500};
    // One export per subtitle format; each gap is a 240 ms pause plus the 20 ms lead-in, over 50
    // ms, so onsets finds one start for each of the six sentences.
    for (const char* kind : {"srt", "vtt"}) {
        options.subtitles = kind;
        run(options);
        ASSERT_TRUE(ctx_.ok) << ctx_.error;
        const bool vtt = std::string(kind) == "vtt";
        const std::vector<ParsedCue> cues = parseCues(exported(std::string("audio.") + kind), vtt);
        const std::vector<double> speech = onsets(readWavSamples(exported("audio.wav")));
        ASSERT_EQ(cues.size(), 6u) << kind;
        ASSERT_EQ(speech.size(), cues.size()) << kind;
        for (size_t i = 0; i < cues.size(); ++i) {
            // A cue starts where the tone starts, after the lead-in, not at the sentence boundary,
            // within 20 ms.
            EXPECT_NEAR(cues[i].start, speech[i], 0.020) << kind << " cue " << i;
            EXPECT_GT(cues[i].end, cues[i].start);
        }
        // Cue text drops the space splitSentences keeps; cue 3 is the title segment's only
        // sentence.
        EXPECT_EQ(cues[0].text, "Sentence 1 of 1.");
        EXPECT_EQ(cues[3].text, "Sentence 1 of 2.");
    }
}

// A title that says nothing takes no room: its chapter starts where the next audio starts, one
// segment pause apart from the audio before, and no subtitle cue is empty.
TEST_F(AudiobookExportTest, AChapterWhoseTitleSaysNothingStartsWithTheNextAudio) {
    addSegment(1, {11025});
    addSilentTitle(2, "Part Two");
    addSegment(3, {22050});
    AudiobookOptions options;
    options.audioExt = ".m4b";
    options.pauses = {200, 500, 1000};
    options.tags.album = "The Book";
    options.subtitles = "srt";
    run(options);
    ASSERT_TRUE(ctx_.ok) << ctx_.error;
    const Probed p = probe(exported("audio.m4b"));
    ASSERT_EQ(p.chapters.size(), 2u);
    EXPECT_EQ(p.chapters[1].title, "Part Two");
    // Segment 1 (0.5 s) plus one 0.5 s segment pause; the 1 s chapter pauses are not used around a
    // title with no audio.
    EXPECT_NEAR(p.chapters[1].start, 0.5 + 0.5, 0.001);
    EXPECT_NEAR(p.chapters[1].end, 2.0, 0.001);
    const std::vector<ParsedCue> cues = parseCues(exported("audio.srt"), false);
    ASSERT_EQ(cues.size(), 2u);
    // 1.0 s plus 441 / 22050 = 0.02 s of lead-in.
    EXPECT_NEAR(cues[1].start, 1.0 + static_cast<double>(kLeadIn) / kRate, 0.020);
}

TEST_F(AudiobookExportTest, PausesChangeTheLengthByExactlyWhatWasSet) {
    addSegment(1, {4410, 4410, 4410});       // two sentence pauses
    addSegment(2, {4410}, 0.25, 0, "Title"); // a chapter pause before and after
    addSegment(3, {4410, 4410});             // one sentence pause, then a segment pause
    addSegment(4, {4410});
    AudiobookOptions options;
    options.audioExt = ".wav";
    const struct {
        ProjectPauses pauses;
    } cases[] = {{{0, 0, 0}}, {{300, 700, 2000}}, {{1000, 0, 40}}, {{20, 3000, 0}}};
    for (const auto& c : cases) {
        options.pauses = c.pauses;
        run(options);
        ASSERT_TRUE(ctx_.ok) << ctx_.error;
        const size_t samples = readWavSamples(exported("audio.wav")).size();
        // 7 × 4410 = 30870 sentence samples; for {300, 700, 2000}, ms = 900 + 700 + 4000 = 5600,
        // adding 123480 samples. No pause comes before the first or after the last segment.
        const double ms = 3 * c.pauses.sentenceMs + 1 * c.pauses.segmentMs + 2 * c.pauses.chapterMs;
        EXPECT_EQ(samples, static_cast<size_t>(7 * 4410 + std::llround(ms * kRate / 1000)))
            << c.pauses.sentenceMs << "/" << c.pauses.segmentMs << "/" << c.pauses.chapterMs;
    }
}

// Mono EBU R128 measurement of samples [from, to): gated integrated loudness in LUFS and, if
// asked, true peak converted from linear to dBTP, e.g. 0.5 gives -6.02. A fresh state per call
// keeps windows independent.
double loudnessOf(const std::vector<int16_t>& samples, size_t from, size_t to, double* truePeak = nullptr) {
    ebur128_state* st = ebur128_init(1, kRate, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    ebur128_add_frames_short(st, samples.data() + from, to - from);
    double lufs = 0;
    ebur128_loudness_global(st, &lufs);
    if (truePeak) {
        double peak = 0;
        ebur128_true_peak(st, 0, &peak);
        *truePeak = 20 * std::log10(peak);
    }
    ebur128_destroy(&st);
    return lufs;
}

TEST_F(AudiobookExportTest, VoicesTwelveDecibelsApartComeOutAlikeAtTheTarget) {
    // Voice 1 at a quarter of voice 0's amplitude: 12 dB quieter.
    addSegment(1, {44100, 22050}, 0.4, 0);
    addSegment(2, {66150}, 0.1, 1);
    addSegment(3, {22050, 22050}, 0.4, 0);
    AudiobookOptions options;
    options.audioExt = ".wav";
    options.pauses = {300, 700, 2000};
    const struct {
        LoudnessTarget target;
        double lufs;
        double peak;
    } cases[] = {{LoudnessTarget::Audiobook, -18, -3}, {LoudnessTarget::Podcast, -16, -1}};
    for (const auto& c : cases) {
        options.loudness = c.target;
        AudiobookResult result;
        run(options, &result);
        ASSERT_TRUE(ctx_.ok) << ctx_.error;
        const std::vector<int16_t> out = readWavSamples(exported("audio.wav"));
        double peak = 0;
        EXPECT_NEAR(loudnessOf(out, 0, out.size(), &peak), c.lufs, 0.5);
        // 0.05 dB of tolerance above the ceiling.
        EXPECT_LE(peak, c.peak + 0.05);
        // Segment 2 (voice 1) starts after segment 1 and its pauses: 1.5 s + 0.3 s + 0.7 s.
        const size_t second = static_cast<size_t>(2.5 * kRate);
        const size_t third = second + 66150;
        // Two stretches of the output, the second 66150 samples long like segment 2, must match
        // within 0.5 LU although their sources differ by 12 dB.
        EXPECT_NEAR(loudnessOf(out, 0, second), loudnessOf(out, second, third), 0.5);
        // The loudness the export reports must agree with the target too.
        EXPECT_NEAR(result.lufs, c.lufs, 0.5);
    }
}

TEST_F(AudiobookExportTest, LoudSpeechWithPeaksStaysUnderTheTruePeakLimit) {
    // Bursts three times the level of the rest: reaching -16 LUFS needs limiting.
    ProjectSeg seg;
    seg.id = 1;
    seg.text = "One. ";
    // Four seconds of a 150 Hz tone with a 300 Hz overtone; the first 60 samples of every 11025,
    // each half second, are three times louder.
    std::vector<int16_t> audio(kRate * 4);
    for (size_t i = 0; i < audio.size(); ++i) {
        const double v = std::sin(2 * M_PI * 150 * i / kRate) + 0.5 * std::sin(2 * M_PI * 300 * i / kRate);
        audio[i] = static_cast<int16_t>(std::lround((i % 11025 < 60 ? 3000.0 : 1000.0) * v));
    }
    ASSERT_TRUE(writeTestWav(project_.segWav(1).string(), audio, kRate, 1));
    // No sentence-lengths file is written for this segment.
    segs_.push_back(seg);
    AudiobookOptions options;
    options.audioExt = ".wav";
    options.loudness = LoudnessTarget::Podcast;
    AudiobookResult result;
    run(options, &result);
    ASSERT_TRUE(ctx_.ok) << ctx_.error;
    const std::vector<int16_t> out = readWavSamples(exported("audio.wav"));
    double peak = 0;
    EXPECT_NEAR(loudnessOf(out, 0, out.size(), &peak), -16, 0.5);
    EXPECT_LE(peak, -1.0);
}

TEST_F(AudiobookExportTest, StoppedExportLeavesNoFileUnderAFinalName) {
    for (int id = 1; id <= 6; ++id) {
        // Odd ids get the title "Part", giving three chapters for the per-chapter run.
        addSegment(id, {8820}, 0.25, 0, id % 2 ? "Part" : "");
    }
    AudiobookOptions options;
    options.audioExt = ".m4b";
    options.subtitles = "vtt";
    options.transcript = "readalong";
    for (bool perChapter : {false, true}) {
        options.perChapter = perChapter;
        // Cancelling once progress passes half must leave ok true, so stopping is not an error,
        // and the folder must be empty.
        run(options, nullptr, [this](double fraction) {
            if (fraction > 0.5) {
                ctx_.cancel = true;
            }
        });
        EXPECT_TRUE(ctx_.ok);
        // front() is only evaluated when the expectation fails, that is when some file was left.
        EXPECT_TRUE(exportedNames().empty()) << exportedNames().front();
    }
    // Stopped after the last sound, while the subtitles and the page are written: nothing stays either.
    options.perChapter = false;
    run(options, nullptr, [this](double fraction) {
        if (fraction >= 1.0) {
            ctx_.cancel = true;
        }
    });
    EXPECT_TRUE(ctx_.ok);
    EXPECT_TRUE(exportedNames().empty()) << exportedNames().front();
}

TEST_F(AudiobookExportTest, ReadAlongPageHoldsEverySentenceWithItsTimes) {
    addSegment(1, {11025, 6615}, 0.25, 0, "Chapter <One>");
    addSegment(2, {8820});
    AudiobookOptions options;
    options.audioExt = ".mp3";
    // The expected names show a read-along page also brings audio.vtt, although subtitles are not
    // set.
    options.transcript = "readalong";
    options.tags.title = "Book & Co";
    run(options);
    ASSERT_TRUE(ctx_.ok) << ctx_.error;
    EXPECT_EQ(exportedNames(), (std::vector<std::string>{"audio.mp3", "audio.vtt", "readalong.html"}));
    std::ifstream in(exported("readalong.html"));
    std::stringstream page;
    page << in.rdbuf();
    const std::string html = page.str();
    EXPECT_NE(
        html.find("<audio controls preload=\"metadata\" src=\"audio.mp3\"><track kind=\"captions\" default "
                  "src=\"audio.vtt\">"),
        std::string::npos);
    // The title and heading must have <, > and & escaped as HTML entities.
    EXPECT_NE(html.find("<h2>Chapter &lt;One&gt;</h2>"), std::string::npos);
    EXPECT_NE(html.find("<title>Book &amp; Co</title>"), std::string::npos);
    const std::regex span(R"re(<span class="s" data-start="(\d+\.\d\d\d)" data-end="(\d+\.\d\d\d)">)re");
    // One span per sentence, two from segment 1 and one from segment 2, with times to the
    // millisecond.
    EXPECT_EQ(std::distance(std::sregex_iterator(html.begin(), html.end(), span), std::sregex_iterator()), 3);
}

} // namespace

namespace {

TEST(LimitPeaksTest, KeepsEverySampleUnderTheCeilingAndLeavesQuietPartsAlone) {
    // A tone with short loud bursts, as plosives are in speech.
    std::vector<float> samples(kRate);
    for (size_t i = 0; i < samples.size(); ++i) {
        // Samples 0 to 39 of every 5000 are bursts at 0.95, the rest at 0.3, under a 0.5 ceiling.
        const bool burst = i % 5000 < 40;
        samples[i] = static_cast<float>((burst ? 0.95 : 0.3) * std::sin(2 * M_PI * 160 * i / kRate));
    }
    const std::vector<float> before = samples;
    const float ceiling = 0.5f;
    limitPeaks(samples, ceiling, kRate);
    float peak = 0;
    for (float v : samples) {
        peak = std::max(peak, std::fabs(v));
    }
    EXPECT_LE(peak, ceiling * 1.0001f);
    // Above 0.45 shows the bursts are held near the ceiling rather than pushed far below it.
    EXPECT_GT(peak, 0.45f) << "limited, not attenuated";
    // Far from the bursts nothing changes.
    for (size_t i = 1000; i < 4000; ++i) {
        ASSERT_EQ(samples[i], before[i]) << i;
    }
}

} // namespace
