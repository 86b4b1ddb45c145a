#pragma once
// Word documents (DOCX): paragraphs in order, headings by their style's outline level, and the core
// properties' title, creator and language.

#include "import/document.h"

#include <QByteArray>

ReadError readDocx(const QByteArray& bytes, Document& doc, const ReadControl& control);
