/*
 * Writes a project's segments as a transcript, either as plain text or as one HTML page. Both
 * writers walk the segments in order and put a heading before each segment that chapterHeading
 * marks as a chapter start. They skip that segment's body when its trimmed text is the heading
 * itself, then pass the whole text to saveFile in one piece. The page embeds its own style sheet,
 * and the bubble images are inlined there as base64 PNG data, so the page needs no other file.
 */
#include "export/textexport.h"

#include "common/savefile.h"
#include "common/stringformat.h"
#include "project/projectdb.h"
#include "res/bubbleimages.h"

#include <QByteArray>
#include <QFile>

#include <filesystem>

namespace {

// A bubble image as a CSS data address.
std::string pngDataUrl(const char* resource) {
    // The images are found by resource path, so they must be registered before the file is opened;
    // a resource that cannot be opened gives an empty base64 payload, not an error.
    registerBubbleImages();
    QFile file(QString::fromLatin1(resource));
    QByteArray base64;
    if (file.open(QIODevice::ReadOnly)) {
        base64 = file.readAll().toBase64();
    }
    return "url(\"data:image/png;base64," + base64.toStdString() + "\")";
}

// Puts each declaration on its own indented line; with lastHasSemicolon false the last one has no
// semicolon, so {"display: flex", "flex-direction: row"} ends in "flex-direction: row".
std::string cssRule(const char* selector, const std::vector<std::string>& declarations,
                    bool lastHasSemicolon) {
    std::string rule = std::string(selector) + " {\n";
    for (size_t i = 0; i < declarations.size(); ++i) {
        const bool last = i + 1 == declarations.size();
        rule += "    " + declarations[i] + (last && !lastHasSemicolon ? "" : ";") + "\n";
    }
    return rule + "}\n";
}

std::string styleSheet() {
    const std::vector<std::string> rules = {
        cssRule("*", {"font-family: Arial", "font-size: 12pt", "color: #333333"}, true),
        cssRule("p", {"margin: 5px 0 5px 0"}, true),
        cssRule("a", {"text-decoration: none"}, true),
        cssRule(".column", {"display: flex", "flex-direction: column"}, false),
        cssRule(".row-left", {"display: flex", "flex-direction: row"}, false),
        cssRule(".row-center", {"display: flex", "flex-direction: row", "justify-content: center"}, false),
        cssRule(".row-right", {"display: flex", "flex-direction: row-reverse"}, false),
        cssRule(".bb1",
                {"padding: 10px 11px 10px 25px", "border-image-source: " + pngDataUrl(":/res/bb1.png"),
                 "border-image-slice: 19 8 8 22 fill", "border-image-width: 19px 8px 8px 22px",
                 "border-image-repeat: stretch", "max-width: 80%", "margin: 5px 0 5px 0"},
                true),
        cssRule(".bb2",
                {"padding: 10px 25px 10px 12px", "border-image-source: " + pngDataUrl(":/res/bb2.png"),
                 "border-image-slice: 19 19 8 6 fill", "border-image-width: 19px 19px 8px 6px",
                 "border-image-repeat: stretch", "max-width: 80%", "margin: 5px 0 5px 0"},
                true),
        cssRule(".round",
                {"padding: 5px 7px 7px 7px", "border-image-source: " + pngDataUrl(":/res/round.png"),
                 "border-image-slice: 5 7 7 7 fill", "border-image-width: 5px 7px 7px 7px",
                 "border-image-repeat: stretch", "color: #586770", "margin: 10px 0 0 0"},
                true),
    };
    // Each rule is preceded by a line feed, so the sheet starts on a fresh line after the opening
    // style tag.
    std::string css;
    for (const std::string& rule : rules) {
        css += "\n" + rule;
    }
    return css;
}

// Counts code points by skipping UTF-8 continuation bytes (10xxxxxx): "Café" is five bytes but
// four characters, so its underline gets four '=' rather than five.
size_t utf8Length(const std::string& text) {
    size_t n = 0;
    for (const char c : text) {
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }
    return n;
}

} // namespace

std::string chapterHeading(const ProjectSeg& seg) {
    if (!seg.chapter) {
        return std::string();
    }
    return trim_text(seg.chapterTitle.empty() ? seg.text : seg.chapterTitle);
}

std::string htmlEncode(const std::string& text) {
    std::string out;
    // Reserves an eighth extra for the longer entities; all other bytes, including UTF-8
    // sequences, pass through unchanged.
    out.reserve(text.size() + text.size() / 8);
    for (const char c : text) {
        switch (c) {
        case '\n':
            out += "<br/>";
            break;
        case '\r':
            break;
        case '"':
            out += "&quot;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '\'':
            out += "&apos;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

bool tts_export_text_txt(const std::vector<ProjectSeg>& segs, const TTSVoiceLookup& voiceOf,
                         const std::string& path, bool withSpeaker, std::string& error) {
    std::string text;
    for (const ProjectSeg& seg : segs) {
        const std::string title = chapterHeading(seg);
        if (!title.empty()) {
            // The underline is as wide as the title in characters: "Intro" becomes
            // "Intro\n=====\n\n".
            text += title + "\n" + std::string(utf8Length(title), '=') + "\n\n";
            if (trim_text(seg.text) == title) {
                continue; // the spoken heading is the title itself
            }
        }
        // With speaker, the voice name stands on its own line above the text, as
        // "Name:\ntext\n\n"; for an unknown voice id the lookup's empty record makes that line
        // just ":".
        text += withSpeaker
                    ? string_format("%s:\n%s\n\n", voiceOf(seg.voice_id).name.c_str(), seg.text.c_str())
                    : string_format("%s\n\n", seg.text.c_str());
    }
    return saveFile(path, text, error);
}

bool tts_export_text_html(const std::vector<ProjectSeg>& segs, const TTSVoiceLookup& voiceOf,
                          const std::string& path, bool withSpeaker, std::string& error) {
    // Names and colours come from the voice catalogue: encoded, so they cannot inject markup.
    const std::string title = htmlEncode(std::filesystem::path(path).filename().string());
    std::string page = "<!DOCTYPE html>\n"
                       "<html lang=\"en\">\n"
                       "<head>\n"
                       "    <meta charset=\"UTF-8\">\n"
                       "    <meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\">\n"
                       "    <meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">";
    page += string_format("<title>%s</title><style>", title.c_str());
    page += styleSheet();
    page += "</style></head><body><div class=\"column\">";
    for (const ProjectSeg& seg : segs) {
        const std::string heading = chapterHeading(seg);
        if (!heading.empty()) {
            // Headings sit between the bubbles in the single column; as in the text export, a
            // segment whose trimmed text equals the heading adds no bubble.
            page += "<h2 class=\"chapter\" style=\"font-size:16pt;margin:18px 0 6px 0\">" +
                    htmlEncode(heading) + "</h2>";
            if (trim_text(seg.text) == heading) {
                continue;
            }
        }
        // Each segment becomes a left-aligned bb1 bubble; when withSpeaker is set, its first
        // paragraph is the speaker's name in the voice colour.
        page += "<div class=\"row-left\"><div class=\"bb1\">";
        if (withSpeaker) {
            const ProjectVoice voice = voiceOf(seg.voice_id);
            page += string_format("<p style=\"text-align:left;color:%s\">%s</p>",
                                  htmlEncode(voice.color).c_str(), htmlEncode(voice.name).c_str());
        }
        // htmlEncode turns line feeds into <br/>, so a segment's line breaks survive inside the
        // bubble.
        page += htmlEncode(seg.text) + "</div></div>";
    }
    page += "</div></body></html>";
    return saveFile(path, page, error);
}
