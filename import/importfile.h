#pragma once
// The one way the readers get a file's bytes: regular files only (a pipe, a device or a folder is refused
// before anything could block), and never more than a limit.

#include <QByteArray>
#include <QString>

enum class FileReadError {
    None,
    NotRegular, // a folder, a device or a pipe
    Unreadable, // opening or reading failed; detail holds the system's text
    TooLarge,   // detail holds the file's size in bytes
};

struct FileReadResult {
    FileReadError error = FileReadError::None;
    QString detail;
    QByteArray bytes;
};

FileReadResult readRegularFile(const QString& path, qint64 maxBytes);
