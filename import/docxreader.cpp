/*
 * Reads a Word document from its zip: the paragraphs of word/document.xml in order, each with a
 * heading level, and the title, author and language from docProps/core.xml. headingStyles turns
 * word/styles.xml into a map from style id to level once. paragraphLevel checks each paragraph's
 * own outline level first and that map second, and paragraphText gathers the paragraph's text.
 * chaptersFromBlocks then splits the blocks into chapters.
 */
#include "import/docxreader.h"

#include "import/xmltree.h"
#include "import/ziparchive.h"

#include <QRegularExpression>

#include <map>

namespace {

const qint64 kMaxUnpackedBytes = 512LL * 1024 * 1024;

// Heading level by style id: from the style's outline level, or a name such as "heading 2" or "Title".
std::map<QString, int> headingStyles(const QByteArray& stylesXml) {
    std::map<QString, int> levels;
    XmlTree tree;
    if (!tree.parse(stylesXml)) {
        return levels;
    }
    static const QRegularExpression headingName(QStringLiteral(R"(^heading\s*([1-6])$)"),
                                                QRegularExpression::CaseInsensitiveOption);
    for (xmlNode* style : findElements(tree.root(), "style")) {
        const QString id = attribute(style, "styleId");
        const QString name = attribute(findElement(style, "name"), "val");
        xmlNode* outline = findElement(style, "outlineLvl");
        int level = 0;
        // An outline level decides alone: val 0 gives level 1, and val 6 or more gives no entry,
        // even for a style named "heading 2".
        if (outline) {
            level = attribute(outline, "val").toInt() + 1;
        } else if (const auto m = headingName.match(name); m.hasMatch()) {
            level = m.captured(1).toInt();
        } else if (name.compare(QLatin1String("Title"), Qt::CaseInsensitive) == 0) {
            level = 1;
        }
        if (level >= 1 && level <= 6) {
            levels[id] = level;
        }
    }
    return levels;
}

int paragraphLevel(xmlNode* p, const std::map<QString, int>& styles) {
    xmlNode* properties = findElement(p, "pPr");
    if (!properties) {
        return 0;
    }
    // The paragraph's own outline level beats its style; as above, 0 is level 1 and 6 or more is
    // no heading.
    if (xmlNode* outline = findElement(properties, "outlineLvl")) {
        const int level = attribute(outline, "val").toInt() + 1;
        return level <= 6 ? level : 0;
    }
    const QString style = attribute(findElement(properties, "pStyle"), "val");
    const auto it = styles.find(style);
    if (it != styles.end()) {
        return it->second;
    }
    // A style id missing from the map still counts by its spelling: "Heading4" gives 4, but
    // "heading4" gives 0, since this match is case-sensitive.
    static const QRegularExpression headingId(QStringLiteral(R"(^Heading([1-6])$)"));
    const auto m = headingId.match(style);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// The runs' text: w:t, tabs and breaks; deleted text, field codes and notes are not read.
void paragraphText(xmlNode* node, QString& out) {
    for (xmlNode* child = node->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) {
            continue;
        }
        if (isElement(child, "t")) {
            out.append(textOf(child));
        } else if (isElement(child, "tab") || isElement(child, "br") || isElement(child, "cr")) {
            // A space keeps the words on each side of a tab or break apart.
            out.append(QLatin1Char(' '));
        } else if (isElement(child, "del") || isElement(child, "instrText") || isElement(child, "pPr") ||
                   isElement(child, "rPr") || isElement(child, "footnoteReference") ||
                   isElement(child, "endnoteReference") || isElement(child, "drawing") ||
                   isElement(child, "pict")) {
            continue;
        } else {
            // Any element not listed, such as a run, is descended into, so text nested below it is
            // still found.
            paragraphText(child, out);
        }
    }
}

} // namespace

ReadError readDocx(const QByteArray& bytes, Document& doc, const ReadControl& control) {
    ZipEntries zip;
    if (const ReadError error = readZipDocument(bytes, kMaxUnpackedBytes, zip, control);
        error != ReadError::None) {
        return error;
    }
    XmlTree body;
    // document.xml is required: missing or unparsable, the file is Damaged. Styles and core
    // properties are optional; without them there are no style headings and no metadata.
    if (!body.parse(zip.value(QStringLiteral("word/document.xml")))) {
        return ReadError::Damaged;
    }
    const std::map<QString, int> styles = headingStyles(zip.value(QStringLiteral("word/styles.xml")));
    XmlTree core;
    if (core.parse(zip.value(QStringLiteral("docProps/core.xml")))) {
        doc.title = simplifiedText(textOf(findElement(core.root(), "title")));
        doc.author = simplifiedText(textOf(findElement(core.root(), "creator")));
        doc.language = simplifiedText(textOf(findElement(core.root(), "language")));
    }
    std::vector<DocBlock> blocks;
    const std::vector<xmlNode*> paragraphs = findElements(findElement(body.root(), "body"), "p");
    for (size_t i = 0; i < paragraphs.size(); ++i) {
        // From the first paragraph on, every 1000th checks the stop flag and reports the share
        // done, e.g. paragraph 2000 of 5000 reports 0.4.
        if (i % 1000 == 0) {
            if (control.stopped()) {
                return ReadError::Cancelled;
            }
            control.report(static_cast<double>(i) / static_cast<double>(paragraphs.size()));
        }
        QString text;
        paragraphText(paragraphs[i], text);
        blocks.push_back({text, paragraphLevel(paragraphs[i], styles)});
    }
    doc.chapters = chaptersFromBlocks(blocks);
    control.report(1.0);
    return ReadError::None;
}
