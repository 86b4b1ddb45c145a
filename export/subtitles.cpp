/*
 * Writes timed cues as SubRip or WebVTT files and builds a read-along HTML page that plays each
 * part's audio and highlights the sentence being heard. Cue times arrive in samples and are turned
 * into rounded milliseconds with the sample rate. Each writer assembles the whole text in memory
 * and hands it to saveText. saveText writes a ".tmp" sibling and renames it over the target,
 * removing the temporary file when the write or the rename fails.
 */
#include "export/subtitles.h"

#include "common/stringformat.h"
#include "common/tsfsys.h"
#include "export/textexport.h"

#include <QUrl>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// A cue's text on one line: line breaks inside a sentence would end the cue early.
std::string oneLine(const std::string& text) {
    // Every run of spaces, tabs and line breaks becomes one space, and whitespace at either end is
    // dropped: "  a\n\tb " gives "a b".
    std::string out;
    bool space = false;
    for (char c : text) {
        if (c == '\n' || c == '\r' || c == '\t' || c == ' ') {
            space = !out.empty();
            continue;
        }
        if (space) {
            out += ' ';
            space = false;
        }
        out += c;
    }
    return out;
}

// Only &, < and > are escaped; & is included so that text already looking like an entity is shown
// as written.
std::string vttEscape(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '&') {
            out += "&amp;";
        } else if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else {
            out += c;
        }
    }
    return out;
}

bool saveText(const std::string& path, const std::string& text, std::string& error) {
    const fs::path target = fs::u8path(path);
    fs::path temp = target;
    temp += ".tmp";
    {
        // The inner scope closes the stream before the rename.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        if (!out) {
            error = std::string(std::strerror(errno)) + "(" + path + ")";
            std::error_code ignored;
            tsfsys::remove(temp, ignored);
            return false;
        }
    }
    std::error_code ec;
    // On a failed rename the temporary file is removed; the message is taken from ec first, since
    // the remove reuses ec.
    tsfsys::rename(temp, target, ec);
    if (ec) {
        error = ec.message() + "(" + path + ")";
        tsfsys::remove(temp, ec);
        return false;
    }
    return true;
}

// The file name is percent-encoded whole, slashes included, so the page refers to it as one
// relative name beside itself.
std::string urlPart(const std::string& name) {
    return QUrl::toPercentEncoding(QString::fromStdString(name)).toStdString();
}

// Seconds with a decimal point whatever the locale: "12.345".
std::string seconds(int64_t samples, int sampleRate) {
    // Rounds to the nearest millisecond: 23 samples at 44100 Hz give (23000 + 22050) / 44100 = 1,
    // written "0.001".
    const int64_t ms = (samples * 1000 + sampleRate / 2) / sampleRate;
    return string_format("%lld.%03lld", static_cast<long long>(ms / 1000), static_cast<long long>(ms % 1000));
}

const char* const kReadAlongStyle = R"(
body { font-family: Georgia, serif; max-width: 46em; margin: 0 auto; padding: 0 1em 4em; color: #333; line-height: 1.6; }
header { position: sticky; top: 0; background: #fff; padding: 0.8em 0; border-bottom: 1px solid #ddd; }
audio { width: 100%; }
h1 { font-size: 1.4em; }
h2 { font-size: 1.15em; margin-top: 2em; }
.s { cursor: pointer; border-radius: 3px; }
.s:hover { background: #eef4fb; }
.s.now { background: #ffe9a8; }
)";

// Marks the sentence being heard, scrolls it into view, and seeks to a sentence when it is clicked.
const char* const kReadAlongScript = R"(
document.querySelectorAll('section.part').forEach(function (part) {
  var audio = part.querySelector('audio');
  var spans = Array.prototype.slice.call(part.querySelectorAll('.s'));
  var starts = spans.map(function (s) { return parseFloat(s.dataset.start); });
  var ends = spans.map(function (s) { return parseFloat(s.dataset.end); });
  var current = -1;
  function show(i) {
    if (i === current) return;
    if (current >= 0) spans[current].classList.remove('now');
    current = i;
    if (i >= 0) {
      spans[i].classList.add('now');
      var r = spans[i].getBoundingClientRect();
      if (r.top < 80 || r.bottom > window.innerHeight) spans[i].scrollIntoView({block: 'center', behavior: 'smooth'});
    }
  }
  function find(t) {
    var lo = 0, hi = starts.length - 1, at = -1;
    while (lo <= hi) { var mid = (lo + hi) >> 1; if (starts[mid] <= t) { at = mid; lo = mid + 1; } else hi = mid - 1; }
    return at >= 0 && t < ends[at] + 0.6 ? at : -1;
  }
  audio.addEventListener('timeupdate', function () { show(find(audio.currentTime)); });
  audio.addEventListener('seeked', function () { show(find(audio.currentTime)); });
  spans.forEach(function (s, i) {
    s.addEventListener('click', function () { audio.currentTime = starts[i]; audio.play(); });
  });
});
)";

} // namespace

std::string cueTime(int64_t samples, int sampleRate, char decimalMark) {
    // Hours are not wrapped: 3,723,500 ms gives "01:02:03", the mark, then "500"; the mark is ','
    // for SRT and '.' for WebVTT.
    const int64_t ms = (samples * 1000 + sampleRate / 2) / sampleRate;
    return string_format("%02lld:%02lld:%02lld%c%03lld", static_cast<long long>(ms / 3600000),
                         static_cast<long long>(ms / 60000 % 60), static_cast<long long>(ms / 1000 % 60),
                         decimalMark, static_cast<long long>(ms % 1000));
}

bool writeSrt(const std::string& path, const std::vector<SubtitleCue>& cues, int sampleRate,
              std::string& error) {
    std::ostringstream out;
    // SRT numbers cues from 1 and ends each cue with a blank line.
    for (size_t i = 0; i < cues.size(); ++i) {
        out << (i + 1) << '\n'
            << cueTime(cues[i].start, sampleRate, ',') << " --> " << cueTime(cues[i].end, sampleRate, ',')
            << '\n'
            << oneLine(cues[i].text) << "\n\n";
    }
    return saveText(path, out.str(), error);
}

bool writeVtt(const std::string& path, const std::vector<SubtitleCue>& cues, int sampleRate,
              std::string& error) {
    std::ostringstream out;
    out << "WEBVTT\n\n";
    for (const SubtitleCue& cue : cues) {
        out << cueTime(cue.start, sampleRate, '.') << " --> " << cueTime(cue.end, sampleRate, '.') << '\n'
            << vttEscape(oneLine(cue.text)) << "\n\n";
    }
    return saveText(path, out.str(), error);
}

bool writeReadAlong(const std::string& path, const std::string& title,
                    const std::vector<ReadAlongPart>& parts, int sampleRate, std::string& error) {
    std::ostringstream out;
    // The title is HTML-encoded for both the title element and the heading.
    out << "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"UTF-8\">\n"
        << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">\n"
        << "<title>" << htmlEncode(title) << "</title>\n<style>" << kReadAlongStyle
        << "</style>\n</head>\n<body>\n"
        << "<h1>" << htmlEncode(title) << "</h1>\n";
    for (const ReadAlongPart& part : parts) {
        // Each part is a section with its own player; the script matches the spans of a section to
        // that section's audio.
        out << "<section class=\"part\">\n<header><audio controls preload=\"metadata\" src=\""
            << urlPart(part.audioFile) << "\">";
        if (!part.trackFile.empty()) {
            out << "<track kind=\"captions\" default src=\"" << urlPart(part.trackFile) << "\">";
        }
        // A chapter name closes the open paragraph, adds a heading and opens a new one, so every
        // span stays inside a paragraph.
        out << "</audio></header>\n<p>";
        for (const SubtitleCue& cue : part.cues) {
            if (!cue.chapter.empty()) {
                out << "</p>\n<h2>" << htmlEncode(cue.chapter) << "</h2>\n<p>";
            }
            // The script highlights the last span starting at or before the playing time, until
            // 0.6 s past its end, and seeks to data-start on a click.
            out << "<span class=\"s\" data-start=\"" << seconds(cue.start, sampleRate) << "\" data-end=\""
                << seconds(cue.end, sampleRate) << "\">" << htmlEncode(oneLine(cue.text)) << "</span> ";
        }
        out << "</p>\n</section>\n";
    }
    // The script sits at the end of the body so the sections already exist when it runs.
    out << "<script>" << kReadAlongScript << "</script>\n</body>\n</html>\n";
    return saveText(path, out.str(), error);
}
