#pragma once
// Small documents of every zipped and paged format, made on the spot: EPUB, DOCX and ODT through
// libarchive, PDF through QPdfWriter (needs a QGuiApplication).

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

struct FixtureChapter {
    QString title;
    QStringList paragraphs;
};

using ZipFiles = std::vector<std::pair<QString, QByteArray>>;

QByteArray zipOf(const ZipFiles& files);

// EPUB 3 with a nav document (or EPUB 2 with an NCX when `epub2`), one XHTML file per chapter whose
// first element is an <h1> with the title, a cover image and Dublin Core title, creator and language.
QByteArray makeEpub(const QString& title, const QString& author, const QString& language,
                    const std::vector<FixtureChapter>& chapters, bool epub2, const QByteArray& coverPng);
// DOCX with "Heading1" paragraphs for titles and core properties.
QByteArray makeDocx(const QString& title, const QString& author, const std::vector<FixtureChapter>& chapters);
// ODT with text:h outline level 1 for titles and meta.xml.
QByteArray makeOdt(const QString& title, const QString& author, const std::vector<FixtureChapter>& chapters);
// PDF: the lines laid out top to bottom on A5 pages, a running header with the book's title and a page
// number footer on each page. Each inner list is one page.
QByteArray makePdf(const QString& title, const std::vector<QStringList>& pages);
// PDF written by hand with the standard Helvetica font and an outline whose top entries are `outline`
// (each pointing to the page where the same text stands on a line). ASCII text only.
QByteArray makeOutlinedPdf(const std::vector<QStringList>& pages, const QStringList& outline);
// A tiny PNG image.
QByteArray tinyPng();
