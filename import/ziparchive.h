#pragma once
// The entries of a zip file (EPUB, DOCX, ODT) read into memory through libarchive, with a limit on the
// unpacked size so that a small file cannot unpack into gigabytes.

#include "import/document.h"

#include <QByteArray>
#include <QString>

#include <map>

struct ZipEntries {
    std::map<QString, QByteArray> files; // by path inside the archive

    // The entry, or an empty array; `found` tells an empty entry from a missing one.
    QByteArray value(const QString& path, bool* found = nullptr) const;
};

enum class ZipError { None, NotZip, TooLarge, Cancelled };

ZipError readZip(const QByteArray& bytes, qint64 maxUnpacked, ZipEntries& out, const ReadControl& control);
// readZip for a document's reader: not a zip is a damaged document.
ReadError readZipDocument(const QByteArray& bytes, qint64 maxUnpacked, ZipEntries& out,
                          const ReadControl& control);
