/*
 * Reads Markdown with the md4c parser. Its callbacks feed a Collector that holds the text of the
 * current block, ends it at every block entry and exit, and tags it with the level of the
 * enclosing heading. Code blocks, raw HTML and image alt text are left out, while inline code and
 * entities stay in the sentence. The blocks become chapters, and the first level-1 heading becomes
 * the title.
 */
#include "import/markdownreader.h"

#include <libxml/HTMLparser.h>
#include <md4c.h>

namespace {

struct Collector {
    std::vector<DocBlock> blocks;
    QString paragraph;
    int heading = 0;
    int codeDepth = 0;
    int htmlDepth = 0;
    int imageDepth = 0;

    void flush() {
        const QString text = simplifiedText(paragraph);
        paragraph.clear();
        if (!text.isEmpty()) {
            blocks.push_back({text, heading});
        }
    }
};

QString entityText(const MD_CHAR* text, MD_SIZE size) {
    const QByteArray raw(text, static_cast<int>(size));
    // Numeric references: "&#65;" and "&#x41;" both give "A"; zero, surrogates, values past
    // U+10FFFF or unparsable digits give nothing.
    if (raw.startsWith("&#")) {
        bool ok = false;
        const bool hex = raw.size() > 3 && (raw.at(2) == 'x' || raw.at(2) == 'X');
        const uint code = raw.mid(hex ? 3 : 2, raw.size() - (hex ? 4 : 3)).toUInt(&ok, hex ? 16 : 10);
        if (ok && code > 0 && code <= 0x10ffff && !(code >= 0xd800 && code <= 0xdfff)) {
            const char32_t c = code;
            return QString::fromUcs4(&c, 1);
        }
        return QString();
    }
    // Named ones are looked up in libxml2's HTML entity table without the "&" and ";": "&amp;"
    // gives "&", and an unknown name is kept as written.
    const QByteArray name = raw.mid(1, raw.size() - 2);
    const htmlEntityDesc* entity = htmlEntityLookup(reinterpret_cast<const xmlChar*>(name.constData()));
    if (!entity) {
        return QString::fromUtf8(raw);
    }
    const char32_t c = entity->value;
    return QString::fromUcs4(&c, 1);
}

int enterBlock(MD_BLOCKTYPE type, void* detail, void* userdata) {
    auto* c = static_cast<Collector*>(userdata);
    // Every block start and end flushes, so the text of nested blocks, such as a list item and its
    // sublist, never merges.
    switch (type) {
    case MD_BLOCK_H:
        c->flush();
        c->heading = static_cast<int>(static_cast<MD_BLOCK_H_DETAIL*>(detail)->level);
        break;
    case MD_BLOCK_CODE:
        c->flush();
        ++c->codeDepth;
        break;
    case MD_BLOCK_HTML:
        c->flush();
        ++c->htmlDepth;
        break;
    default:
        c->flush();
        break;
    }
    return 0;
}

int leaveBlock(MD_BLOCKTYPE type, void*, void* userdata) {
    auto* c = static_cast<Collector*>(userdata);
    // Flushing before the heading reset gives the heading text its level.
    c->flush();
    if (type == MD_BLOCK_H) {
        c->heading = 0;
    } else if (type == MD_BLOCK_CODE) {
        --c->codeDepth;
    } else if (type == MD_BLOCK_HTML) {
        --c->htmlDepth;
    }
    return 0;
}

int enterSpan(MD_SPANTYPE type, void*, void* userdata) {
    if (type == MD_SPAN_IMG) {
        ++static_cast<Collector*>(userdata)->imageDepth;
    }
    return 0;
}

int leaveSpan(MD_SPANTYPE type, void*, void* userdata) {
    if (type == MD_SPAN_IMG) {
        --static_cast<Collector*>(userdata)->imageDepth;
    }
    return 0;
}

int onText(MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* userdata) {
    auto* c = static_cast<Collector*>(userdata);
    // Text inside code blocks, HTML blocks or an image's alt text is dropped; the depths count
    // nesting.
    if (c->codeDepth > 0 || c->htmlDepth > 0 || c->imageDepth > 0) {
        return 0;
    }
    switch (type) {
    case MD_TEXT_NORMAL:
    case MD_TEXT_CODE: // inline code is part of the sentence
        c->paragraph.append(QString::fromUtf8(text, static_cast<int>(size)));
        break;
    case MD_TEXT_ENTITY:
        c->paragraph.append(entityText(text, size));
        break;
    // Hard and soft line breaks become spaces, so the lines of one paragraph join.
    case MD_TEXT_BR:
    case MD_TEXT_SOFTBR:
        c->paragraph.append(QLatin1Char(' '));
        break;
    default: // raw HTML, NUL, formulas
        break;
    }
    return 0;
}

} // namespace

ReadError readMarkdown(const QString& text, Document& doc, const ReadControl& control) {
    // md_parse runs to the end, since every callback returns 0, so the stop flag is checked only
    // before and after it.
    if (control.stopped()) {
        return ReadError::Cancelled;
    }
    const QByteArray bytes = text.toUtf8();
    MD_PARSER parser{};
    parser.abi_version = 0;
    parser.flags = MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_PERMISSIVEAUTOLINKS;
    parser.enter_block = enterBlock;
    parser.leave_block = leaveBlock;
    parser.enter_span = enterSpan;
    parser.leave_span = leaveSpan;
    parser.text = onText;
    Collector collector;
    if (md_parse(bytes.constData(), static_cast<MD_SIZE>(bytes.size()), &parser, &collector) != 0) {
        return ReadError::Damaged;
    }
    if (control.stopped()) {
        return ReadError::Cancelled;
    }
    doc.chapters = chaptersFromBlocks(collector.blocks);
    // The title stays as it was when there is no level-1 heading.
    for (const DocBlock& block : collector.blocks) {
        if (block.headingLevel == 1) {
            doc.title = block.text;
            break;
        }
    }
    control.report(1.0);
    return ReadError::None;
}
