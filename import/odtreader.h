#pragma once
// OpenDocument text (ODT): paragraphs and headings (text:h with its outline level) in order, and the
// meta file's title, creator and language.

#include "import/document.h"

#include <QByteArray>

ReadError readOdt(const QByteArray& bytes, Document& doc, const ReadControl& control);
