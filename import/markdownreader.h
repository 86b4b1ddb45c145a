#pragma once
// Markdown (CommonMark with tables and strikethrough, through md4c): headings become chapters, markup is
// not spoken, code blocks, raw HTML and image descriptions are skipped; link texts stay, addresses go.

#include "import/document.h"

#include <QString>

ReadError readMarkdown(const QString& text, Document& doc, const ReadControl& control);
