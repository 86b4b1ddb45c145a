#pragma once
// PDF through poppler: each page's text in reading order, paragraphs rebuilt from lines (words hyphenated
// at a line's end joined), running headers, footers and page numbers dropped where they repeat, and the
// outline's top entries as chapter headings where their titles stand on a line of their own.

#include "import/document.h"

#include <QByteArray>

ReadError readPdf(const QByteArray& bytes, Document& doc, const ReadControl& control);
