/*
 * Turns decoded HTML into paragraph blocks with libxml2's HTML push parser. The text is fed as
 * UTF-8 in 128 KiB chunks, and the SAX callbacks pass each start tag, end tag and text run to a
 * Walker stored on the parser context. The Walker builds the current paragraph, ends it at block
 * elements, tags blocks inside h1–h6 with their level, drops text in skipped elements, splits
 * preformatted text at newlines, and picks out the first title and the root's lang.
 */
#include "import/htmlreader.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>

#include <cstring>
#include <memory>

namespace {

const int kChunkBytes = 128 * 1024;

// Tag names without a namespace prefix ("svg:svg" → "svg").
QByteArray localName(const xmlChar* name) {
    // The last colon ends the prefix, and the name is lowercased, so "DIV" compares as "div"
    // below.
    const char* text = reinterpret_cast<const char*>(name);
    const char* colon = std::strrchr(text, ':');
    return QByteArray(colon ? colon + 1 : text).toLower();
}

bool isSkipped(const QByteArray& tag) {
    static const char* const skipped[] = {"script",   "style",    "template", "svg",    "head",   "math",
                                          "noscript", "object",   "iframe",   "select", "rt",     "rp",
                                          "button",   "textarea", "audio",    "video",  "canvas", "map"};
    for (const char* s : skipped) {
        if (tag == s) {
            return true;
        }
    }
    return false;
}

bool isBlock(const QByteArray& tag) {
    static const char* const blocks[] = {
        "p",          "div",    "li",     "ul",      "ol",        "dl",     "dt",       "dd",
        "blockquote", "pre",    "table",  "tr",      "td",        "th",     "caption",  "section",
        "article",    "aside",  "header", "footer",  "nav",       "main",   "figure",   "figcaption",
        "address",    "hr",     "br",     "form",    "fieldset",  "legend", "details",  "summary",
        "center",     "body",   "html",   "h1",      "h2",        "h3",     "h4",       "h5",
        "h6",         "hgroup", "tbody",  "thead",   "tfoot",     "title",  "frameset", "frame",
        "option",     "menu",   "dir",    "listing", "plaintext", "xmp"};
    for (const char* b : blocks) {
        if (tag == b) {
            return true;
        }
    }
    return false;
}

int headingLevel(const QByteArray& tag) {
    if (tag.size() == 2 && tag.at(0) == 'h' && tag.at(1) >= '1' && tag.at(1) <= '6') {
        return tag.at(1) - '0';
    }
    return 0;
}

struct Walker {
    HtmlContent* out;
    // Counts open elements from the first skipped one down, so the skip ends exactly at that
    // element's own end tag.
    int skipDepth = 0; // > 0 inside an element whose text is dropped
    int preDepth = 0;
    int heading = 0;
    bool inTitle = false;
    QString paragraph;
    QString title;

    void flush() {
        const QString text = cleanText(paragraph).simplified();
        paragraph.clear();
        if (!text.isEmpty()) {
            out->blocks.push_back({text, heading});
        }
    }

    void start(const xmlChar* name, const xmlChar** attrs) {
        const QByteArray tag = localName(name);
        if (tag == "html" && attrs) {
            for (const xmlChar** a = attrs; a[0]; a += 2) {
                const QByteArray key = localName(a[0]);
                if (key == "lang" && a[1] && out->language.isEmpty()) {
                    out->language = QString::fromUtf8(reinterpret_cast<const char*>(a[1])).trimmed();
                }
            }
        }
        // Checked before skipDepth, so the title's text is read even inside the skipped head. Its
        // start does not raise skipDepth and end() returns before lowering it, so the count stays
        // balanced.
        if (tag == "title" && out->title.isEmpty()) {
            inTitle = true;
            title.clear();
            return;
        }
        if (skipDepth > 0 || isSkipped(tag)) {
            ++skipDepth;
            return;
        }
        // A block element ends the paragraph at its start and at its end, so "a<p>b</p>c" gives
        // three blocks; flush() adds nothing for empty text.
        if (isBlock(tag)) {
            flush();
        }
        // Set after the flush, so text before the heading keeps level 0; end() flushes before
        // resetting it, so the heading's text gets its level.
        if (const int level = headingLevel(tag)) {
            heading = level;
        }
        if (tag == "pre" || tag == "listing" || tag == "xmp" || tag == "plaintext") {
            ++preDepth;
        }
    }

    void end(const xmlChar* name) {
        const QByteArray tag = localName(name);
        if (inTitle && tag == "title") {
            inTitle = false;
            out->title = cleanText(title).simplified();
            return;
        }
        if (skipDepth > 0) {
            --skipDepth;
            return;
        }
        if (isBlock(tag)) {
            flush();
        }
        if (headingLevel(tag)) {
            heading = 0;
        }
        if ((tag == "pre" || tag == "listing" || tag == "xmp" || tag == "plaintext") && preDepth > 0) {
            --preDepth;
        }
    }

    void text(const xmlChar* chars, int len) {
        const QString piece = QString::fromUtf8(reinterpret_cast<const char*>(chars), len);
        if (inTitle) {
            title.append(piece);
            return;
        }
        if (skipDepth > 0) {
            return;
        }
        if (preDepth == 0) {
            paragraph.append(piece);
            return;
        }
        // Preformatted text keeps its lines.
        const QStringList lines = piece.split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i) {
            if (i > 0) {
                flush();
            }
            paragraph.append(lines.at(i));
        }
    }
};

Walker* walkerOf(void* ctx) {
    auto* parser = static_cast<htmlParserCtxtPtr>(ctx);
    // userData is set to the parser context itself, so each callback's ctx is that context, and
    // its _private holds the Walker.
    return static_cast<Walker*>(parser->_private);
}

void onStart(void* ctx, const xmlChar* name, const xmlChar** attrs) {
    walkerOf(ctx)->start(name, attrs);
}

void onEnd(void* ctx, const xmlChar* name) {
    walkerOf(ctx)->end(name);
}

void onText(void* ctx, const xmlChar* chars, int len) {
    walkerOf(ctx)->text(chars, len);
}

void onScript(void*, const xmlChar*, int) {}

} // namespace

bool readHtmlText(const QString& html, HtmlContent& out, const ReadControl& control) {
    const QByteArray bytes = html.toUtf8();
    htmlSAXHandler sax;
    std::memset(&sax, 0, sizeof sax);
    sax.startElement = onStart;
    sax.endElement = onEnd;
    sax.characters = onText;
    sax.ignorableWhitespace = onText;
    sax.cdataBlock = onScript; // script and style bodies
    Walker walker;
    walker.out = &out;
    std::unique_ptr<htmlParserCtxt, void (*)(htmlParserCtxtPtr)> parser(
        htmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, nullptr, XML_CHAR_ENCODING_UTF8),
        htmlFreeParserCtxt);
    if (!parser) {
        // Without a parser context the content stays empty and the result is true, as false is
        // kept for cancellation.
        return true;
    }
    // The SAX callbacks get the parser context; the walker rides on it.
    parser->_private = &walker;
    parser->userData = parser.get();
    // RECOVER keeps going through malformed markup, NONET bars network fetches, and IGNORE_ENC
    // makes the parser take the bytes as the UTF-8 they are, whatever charset the page declares.
    htmlCtxtUseOptions(parser.get(), HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                                         HTML_PARSE_NONET | HTML_PARSE_IGNORE_ENC);
    const int total = bytes.size();
    for (int at = 0; at < total; at += kChunkBytes) {
        if (control.stopped()) {
            return false;
        }
        const int len = std::min(kChunkBytes, total - at);
        htmlParseChunk(parser.get(), bytes.constData() + at, len, 0);
        // An empty string skips the loop, so total is never zero here.
        control.report(static_cast<double>(at + len) / total);
    }
    // The final call with terminate set ends the parse; the last flush keeps text that no block
    // element ended.
    htmlParseChunk(parser.get(), nullptr, 0, 1);
    walker.flush();
    return true;
}
