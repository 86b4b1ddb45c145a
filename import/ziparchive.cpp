/*
 * Reads each regular entry of an in-memory zip into a path-to-bytes map through libarchive.
 * Unpacked bytes are summed across all entries and checked against one limit, and cancellation is
 * checked before each entry. readZipDocument maps the outcome onto the document readers' error
 * codes, so a non-zip is reported as damaged.
 */
#include "import/ziparchive.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>

QByteArray ZipEntries::value(const QString& path, bool* found) const {
    const auto it = files.find(path);
    // `found` is optional. With it, an entry stored with no bytes and a missing path both return
    // an empty array but differ in *found.
    if (found) {
        *found = it != files.end();
    }
    return it == files.end() ? QByteArray() : it->second;
}

ZipError readZip(const QByteArray& bytes, qint64 maxUnpacked, ZipEntries& out, const ReadControl& control) {
    std::unique_ptr<archive, int (*)(archive*)> a(archive_read_new(), archive_read_free);
    if (!a) {
        return ZipError::NotZip;
    }
    archive_read_support_format_zip(a.get());
    if (archive_read_open_memory(a.get(), bytes.constData(), static_cast<size_t>(bytes.size())) !=
        ARCHIVE_OK) {
        return ZipError::NotZip;
    }
    qint64 total = 0;
    archive_entry* entry = nullptr;
    int entries = 0;
    for (;;) {
        const int rc = archive_read_next_header(a.get(), &entry);
        if (rc == ARCHIVE_EOF) {
            break;
        }
        // A header error after at least one entry ends the read with what was gathered so far and
        // reports success. Before any entry it means the bytes are not a zip.
        if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) {
            return entries == 0 ? ZipError::NotZip : ZipError::None;
        }
        ++entries;
        if (control.stopped()) {
            return ZipError::Cancelled;
        }
        // Directories, links and other non-regular entries count in `entries` but are not stored.
        if (archive_entry_filetype(entry) != AE_IFREG) {
            continue;
        }
        const char* name = archive_entry_pathname_utf8(entry);
        if (!name) {
            name = archive_entry_pathname(entry);
        }
        QByteArray data;
        char buffer[65536];
        for (;;) {
            const la_ssize_t got = archive_read_data(a.get(), buffer, sizeof buffer);
            if (got < 0) {
                break; // a damaged entry reads as far as it goes
            }
            if (got == 0) {
                break;
            }
            total += got;
            // The limit is on the sum over all entries and is checked before the chunk is
            // appended. With a limit of 100000, a second full 65536-byte chunk brings total to
            // 131072 and the read stops as TooLarge.
            if (total > maxUnpacked) {
                return ZipError::TooLarge;
            }
            data.append(buffer, static_cast<int>(got));
        }
        // A later entry with the same path replaces the earlier one. A nameless entry is stored
        // under the empty path.
        out.files[QString::fromUtf8(name ? name : "")] = std::move(data);
    }
    return entries == 0 ? ZipError::NotZip : ZipError::None;
}

ReadError readZipDocument(const QByteArray& bytes, qint64 maxUnpacked, ZipEntries& out,
                          const ReadControl& control) {
    switch (readZip(bytes, maxUnpacked, out, control)) {
    case ZipError::None:
        return ReadError::None;
    case ZipError::NotZip:
        return ReadError::Damaged;
    case ZipError::TooLarge:
        return ReadError::TooLarge;
    case ZipError::Cancelled:
        return ReadError::Cancelled;
    }
    return ReadError::Damaged;
}
