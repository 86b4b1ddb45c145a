#pragma once
// HTML and XHTML into paragraphs through libxml2's HTML parser (streaming, linear in the input): block
// elements end paragraphs and inline ones do not; scripts, styles, templates, SVG, MathML, ruby
// annotations and the head are not text; images leave nothing.

#include "import/document.h"

#include <QByteArray>
#include <QString>

#include <vector>

struct HtmlContent {
    QString title;    // the <title>
    QString language; // the root element's lang
    std::vector<DocBlock> blocks;
};

// `html` is decoded text; a charset the page declares is ignored. False only when cancelled.
bool readHtmlText(const QString& html, HtmlContent& out, const ReadControl& control);
