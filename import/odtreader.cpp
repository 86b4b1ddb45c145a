/*
 * Reads an OpenDocument text package: the archive is unpacked under a size cap, content.xml is
 * parsed and its text body walked so each paragraph or heading becomes one block, and
 * chaptersFromBlocks groups the blocks into chapters. meta.xml is optional, and only when it
 * parses does it fill the title, the author (creator, else initial creator) and the language.
 * Cancellation is checked once, after both files are parsed, and progress is reported only at the
 * end.
 */
#include "import/odtreader.h"

#include "import/xmltree.h"
#include "import/ziparchive.h"

namespace {

// Cap on the unpacked size handed to readZipDocument: 512 × 1024 × 1024 = 536,870,912 bytes.
const qint64 kMaxUnpackedBytes = 512LL * 1024 * 1024;

// Inline content: spans, links, spaces (text:s with its count), tabs and line breaks; notes,
// annotations and frames (images) are not read.
void inlineText(xmlNode* node, QString& out) {
    for (xmlNode* child = node->children; child; child = child->next) {
        if (child->type == XML_TEXT_NODE) {
            out.append(QString::fromUtf8(reinterpret_cast<const char*>(child->content)));
        } else if (child->type != XML_ELEMENT_NODE) {
            continue;
        } else if (isElement(child, "s")) {
            // A missing or non-numeric c gives 0 from toInt, so at least one space is written:
            // c="4" gives four spaces, no c gives one.
            const int count = attribute(child, "c").toInt();
            out.append(QString(count > 1 ? count : 1, QLatin1Char(' ')));
        } else if (isElement(child, "tab") || isElement(child, "line-break")) {
            out.append(QLatin1Char(' '));
        } else if (isElement(child, "note") || isElement(child, "annotation") || isElement(child, "frame") ||
                   isElement(child, "bookmark-ref") || isElement(child, "soft-page-break")) {
            continue;
        } else {
            // Spans, links and any other element recurse, so their text lands in document order.
            inlineText(child, out);
        }
    }
}

// Paragraphs and headings wherever they sit (lists, tables, sections), in document order.
void collectBlocks(xmlNode* node, std::vector<DocBlock>& blocks) {
    walkElements(node, [&](xmlNode* n) {
        if (isElement(n, "tracked-changes") || isElement(n, "note") || isElement(n, "annotation") ||
            isElement(n, "frame")) {
            // Skipping the subtree keeps tracked-change text, note bodies and anything inside
            // frames, including text-box paragraphs, out of the blocks.
            return ElementWalk::SkipChildren;
        }
        if (!isElement(n, "p") && !isElement(n, "h")) {
            return ElementWalk::Descend;
        }
        DocBlock block;
        inlineText(n, block.text);
        if (isElement(n, "h")) {
            const int level = attribute(n, "outline-level").toInt();
            // A missing or out-of-range outline level falls back to 1: outline-level="8" gives a
            // level-1 heading.
            block.headingLevel = level >= 1 && level <= 6 ? level : 1;
        }
        blocks.push_back(std::move(block));
        // inlineText has already gathered everything under this block, so descending would emit
        // nested text a second time.
        return ElementWalk::SkipChildren;
    });
}

} // namespace

ReadError readOdt(const QByteArray& bytes, Document& doc, const ReadControl& control) {
    ZipEntries zip;
    if (const ReadError error = readZipDocument(bytes, kMaxUnpackedBytes, zip, control);
        error != ReadError::None) {
        return error;
    }
    XmlTree content;
    // Without a parsable content.xml there is no text, so this is Damaged; meta.xml failing only
    // leaves the metadata unset.
    if (!content.parse(zip.value(QStringLiteral("content.xml")))) {
        return ReadError::Damaged;
    }
    XmlTree meta;
    if (meta.parse(zip.value(QStringLiteral("meta.xml")))) {
        // findElement compares local names, so the prefix on dc:title or meta:initial-creator does
        // not matter; the first match in document order is used.
        doc.title = simplifiedText(textOf(findElement(meta.root(), "title")));
        doc.author = simplifiedText(textOf(findElement(meta.root(), "creator")));
        if (doc.author.isEmpty()) {
            doc.author = simplifiedText(textOf(findElement(meta.root(), "initial-creator")));
        }
        doc.language = simplifiedText(textOf(findElement(meta.root(), "language")));
    }
    if (control.stopped()) {
        return ReadError::Cancelled;
    }
    std::vector<DocBlock> blocks;
    // The first element locally named text is the body; if none is found the walk gets a null node
    // and yields no blocks.
    collectBlocks(findElement(content.root(), "text"), blocks);
    doc.chapters = chaptersFromBlocks(blocks);
    control.report(1.0);
    return ReadError::None;
}
