#pragma once
// Text files' encodings: what the bytes are in, and the text they hold.

#include <QByteArray>
#include <QString>
#include <QStringList>

// The encoding to read the bytes with, as a Qt codec name: a byte-order mark wins; then, for markup,
// the declared charset (iso-8859-1 and us-ascii read as windows-1252, as browsers do); then UTF-8 when
// the bytes are UTF-8 but for a few bad ones; then UTF-16 without a mark; then the charset detector's
// guess; windows-1252 when it has none.
QByteArray detectEncoding(const QByteArray& bytes, bool markup);

// Decodes with `encoding` (detected when empty; a name Qt does not know fails). Bytes that are invalid
// in the encoding become U+FFFD. Fails for binary content (NUL bytes or many control characters) and
// gives the encoding used in `used`.
bool decodeText(const QByteArray& bytes, bool markup, const QByteArray& encoding, QString& text,
                QByteArray& used);

// The encodings a user may choose from, in a sensible order.
QStringList offeredEncodings();
