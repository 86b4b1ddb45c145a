#pragma once
// EPUB 2 and 3: the package's spine in order, chapter titles from the navigation document or the NCX,
// the title, author and language, and the cover image.

#include "import/document.h"

#include <QByteArray>

ReadError readEpub(const QByteArray& bytes, Document& doc, const ReadControl& control);
