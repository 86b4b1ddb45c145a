/*
 * Builds small test documents in memory and returns each as one QByteArray, with no file on disk.
 * EPUB, DOCX and ODT are first collected as a list of path and content pairs, then packed by
 * zipOf, which streams libarchive's ZIP output into a QByteArray through appendBytes. makePdf
 * draws text with QPainter on a QPdfWriter over a QBuffer, while makeOutlinedPdf writes the PDF
 * objects, the cross-reference table and the trailer as text so that it can add an outline. Every
 * piece of user text placed in markup goes through escaped, and tinyPng supplies a cover image.
 */
#include "tests/import/docfixtures.h"

#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>

#include <archive.h>
#include <archive_entry.h>

namespace {

// libarchive write callback: data is the QByteArray given to archive_write_open. The whole buffer
// is appended and its full length is reported as written, so libarchive never sees a short write.
la_ssize_t appendBytes(archive*, void* data, const void* buffer, size_t length) {
    static_cast<QByteArray*>(data)->append(static_cast<const char*>(buffer), static_cast<int>(length));
    return static_cast<la_ssize_t>(length);
}

// HTML-escapes the text and then encodes it as UTF-8, so a title such as "fast & cold" stays valid
// XML inside the generated markup.
QByteArray escaped(const QString& text) {
    return text.toHtmlEscaped().toUtf8();
}

} // namespace

// Entries are written in vector order, so builders that need "mimetype" first push it first. Each
// entry's size is set in its header before its data is written, and the entry is freed once its
// data is written.
QByteArray zipOf(const ZipFiles& files) {
    QByteArray out;
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    // The QByteArray out is the callback's client data, so it must outlive the archive; it does,
    // because it is only returned after archive_write_close.
    archive_write_open(a, &out, nullptr, appendBytes, nullptr);
    for (const auto& file : files) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, file.first.toUtf8().constData());
        archive_entry_set_size(entry, file.second.size());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_write_header(a, entry);
        archive_write_data(a, file.second.constData(), static_cast<size_t>(file.second.size()));
        archive_entry_free(entry);
    }
    // Closing writes the rest of the ZIP, including its central directory, through appendBytes;
    // out is complete only after this call.
    archive_write_close(a);
    archive_write_free(a);
    return out;
}

// In a single loop, each chapter gets a 1-based id "cN", a file name containing a space, and an
// href with that space written as %20. The manifest, spine, nav and NCX fragments are built in the
// same pass, so they all keep chapter order. For example, the second chapter gets id c2, file
// "OEBPS/text/chapter 2.xhtml" and href "text/chapter%202.xhtml".
QByteArray makeEpub(const QString& title, const QString& author, const QString& language,
                    const std::vector<FixtureChapter>& chapters, bool epub2, const QByteArray& coverPng) {
    ZipFiles files;
    // "mimetype" is the first entry of the archive, as EPUB packaging expects.
    files.push_back({QStringLiteral("mimetype"), "application/epub+zip"});
    // The container names OEBPS/content.opf, which is pushed last because its manifest and spine
    // are complete only after the chapter loop.
    files.push_back({QStringLiteral("META-INF/container.xml"),
                     "<?xml version=\"1.0\"?><container version=\"1.0\" "
                     "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles><rootfile "
                     "full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/>"
                     "</rootfiles></container>"});
    QByteArray manifest;
    QByteArray spine;
    QByteArray nav;
    QByteArray ncx;
    for (size_t i = 0; i < chapters.size(); ++i) {
        const QByteArray id = "c" + QByteArray::number(static_cast<int>(i + 1));
        // Spaces in names are percent-encoded in hrefs.
        const QByteArray file = "text/chapter " + QByteArray::number(static_cast<int>(i + 1)) + ".xhtml";
        const QByteArray href = "text/chapter%20" + QByteArray::number(static_cast<int>(i + 1)) + ".xhtml";
        manifest += "<item id=\"" + id + "\" href=\"" + href + "\" media-type=\"application/xhtml+xml\"/>";
        spine += "<itemref idref=\"" + id + "\"/>";
        nav += "<li><a href=\"" + href + "\">" + escaped(chapters[i].title) + "</a></li>";
        // NavPoint ids prefix "n" to the chapter id (for example "nc1"), and playOrder counts from
        // 1.
        ncx += "<navPoint id=\"n" + id + "\" playOrder=\"" + QByteArray::number(static_cast<int>(i + 1)) +
               "\"><navLabel><text>" + escaped(chapters[i].title) + "</text></navLabel><content src=\"" +
               href + "\"/></navPoint>";
        // Each chapter body repeats the title as an <h1>, which is why the tests expect a
        // chapter's paragraphs to begin with its title. The <style> rule is there to check that
        // the stylesheet is not read as text.
        QByteArray body =
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\">"
            "<head><title>" +
            escaped(chapters[i].title) + "</title><style>p{margin:0}</style></head><body><h1>" +
            escaped(chapters[i].title) + "</h1>";
        for (const QString& p : chapters[i].paragraphs) {
            body += "<p>" + escaped(p) + "</p>\n";
        }
        body += "</body></html>";
        // The file is stored under its unencoded name, so a reader must decode the %20 in the href
        // to find it.
        files.push_back({QStringLiteral("OEBPS/") + QString::fromUtf8(file), body});
    }
    QByteArray coverMeta;
    // An empty coverPng adds nothing: no manifest item, no cover meta and no image file.
    if (!coverPng.isEmpty()) {
        // EPUB 3 marks the cover through the item's properties attribute, while EPUB 2 uses a
        // <meta name="cover"> that refers to the item id instead.
        manifest += epub2 ? "<item id=\"cover-img\" href=\"images/cover.png\" media-type=\"image/png\"/>"
                          : "<item id=\"cover-img\" href=\"images/cover.png\" media-type=\"image/png\" "
                            "properties=\"cover-image\"/>";
        if (epub2) {
            coverMeta = "<meta name=\"cover\" content=\"cover-img\"/>";
        }
        files.push_back({QStringLiteral("OEBPS/images/cover.png"), coverPng});
    }
    // EPUB 2 gets an NCX plus a toc attribute on the spine; EPUB 3 gets a nav document carrying
    // properties="nav".
    if (epub2) {
        manifest += "<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>";
        files.push_back({QStringLiteral("OEBPS/toc.ncx"),
                         "<?xml version=\"1.0\"?><ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" "
                         "version=\"2005-1\"><navMap>" +
                             ncx + "</navMap></ncx>"});
    } else {
        manifest +=
            "<item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" properties=\"nav\"/>";
        files.push_back({QStringLiteral("OEBPS/nav.xhtml"),
                         "<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\" "
                         "xmlns:epub=\"http://www.idpf.org/2007/ops\"><body><nav epub:type=\"toc\"><ol>" +
                             nav + "</ol></nav></body></html>"});
    }
    // The package version, cover meta and spine toc attribute all follow epub2. coverMeta stays
    // empty unless the book is EPUB 2 and has a cover.
    const QByteArray opf =
        "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"" +
        QByteArray(epub2 ? "2.0" : "3.0") +
        "\"><metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>" + escaped(title) +
        "</dc:title><dc:creator>" + escaped(author) + "</dc:creator><dc:language>" + escaped(language) +
        "</dc:language>" + coverMeta + "</metadata><manifest>" + manifest + "</manifest><spine" +
        QByteArray(epub2 ? " toc=\"ncx\"" : "") + ">" + spine + "</spine></package>";
    files.push_back({QStringLiteral("OEBPS/content.opf"), opf});
    return zipOf(files);
}

// Each chapter title becomes a Heading1-styled paragraph. Each body paragraph is split at p.size()
// / 2 into a plain run and a bold run, so a reader must join runs without adding a space. For
// example, "Nobody saw the boat." (20 characters) splits into "Nobody saw" and " the boat.". For
// an odd length the extra character goes to the second run.
QByteArray makeDocx(const QString& title, const QString& author,
                    const std::vector<FixtureChapter>& chapters) {
    QByteArray body;
    for (const FixtureChapter& chapter : chapters) {
        body += "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr><w:r><w:t>" + escaped(chapter.title) +
                "</w:t></w:r></w:p>";
        for (const QString& p : chapter.paragraphs) {
            // Two runs, the second after a tab, as word processors split formatting.
            const int half = p.size() / 2;
            body += "<w:p><w:r><w:t xml:space=\"preserve\">" + escaped(p.left(half)) +
                    "</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>" + escaped(p.mid(half)) +
                    "</w:t></w:r></w:p>";
        }
    }
    ZipFiles files;
    // The content-types part is present but lists nothing.
    files.push_back({QStringLiteral("[Content_Types].xml"), "<?xml version=\"1.0\"?><Types/>"});
    files.push_back({QStringLiteral("word/document.xml"),
                     "<?xml version=\"1.0\"?><w:document "
                     "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
                         body + "</w:body></w:document>"});
    // The language is fixed at en-GB regardless of the arguments; the DOCX test checks for exactly
    // that value.
    files.push_back({QStringLiteral("docProps/core.xml"),
                     "<?xml version=\"1.0\"?><cp:coreProperties "
                     "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
                     "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>" +
                         escaped(title) + "</dc:title><dc:creator>" + escaped(author) +
                         "</dc:creator><dc:language>en-GB</dc:language></cp:coreProperties>"});
    return zipOf(files);
}

// Titles become level-1 text:h headings. Each paragraph carries an inline footnote, "A footnote.",
// that the test expects the reader to leave out of the paragraph text. The language is fixed at
// fr.
QByteArray makeOdt(const QString& title, const QString& author, const std::vector<FixtureChapter>& chapters) {
    QByteArray body;
    for (const FixtureChapter& chapter : chapters) {
        body += "<text:h text:outline-level=\"1\">" + escaped(chapter.title) + "</text:h>";
        for (const QString& p : chapter.paragraphs) {
            body += "<text:p>" + escaped(p) +
                    "<text:note><text:note-body><text:p>A footnote.</text:p>"
                    "</text:note-body></text:note></text:p>";
        }
    }
    // The same namespace declarations are shared by content.xml and meta.xml.
    const QByteArray ns = "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                          "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
                          "xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\" "
                          "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"";
    ZipFiles files;
    files.push_back({QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.text"});
    files.push_back({QStringLiteral("content.xml"),
                     "<?xml version=\"1.0\"?><office:document-content " + ns + "><office:body><office:text>" +
                         body + "</office:text></office:body></office:document-content>"});
    files.push_back({QStringLiteral("meta.xml"),
                     "<?xml version=\"1.0\"?><office:document-meta " + ns + "><office:meta><dc:title>" +
                         escaped(title) + "</dc:title><dc:creator>" + escaped(author) +
                         "</dc:creator><dc:language>fr</dc:language></office:meta>"
                         "</office:document-meta>"});
    return zipOf(files);
}

// With a resolution of 72, coordinates are in points on an A5 page. Each page draws the title at y
// 30 as a running header, the lines from y 60 down in steps of 13, and the 1-based page number at
// (190, 570) as a footer. For example, seven lines end at baseline 60 + 6 × 13 = 138. A new page
// is started only before the second and later pages.
QByteArray makePdf(const QString& title, const std::vector<QStringList>& pages) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setTitle(title);
    writer.setPageSize(QPageSize(QPageSize::A5));
    writer.setResolution(72);
    QPainter painter(&writer);
    QFont font(QStringLiteral("Liberation Serif"));
    font.setPixelSize(10);
    painter.setFont(font);
    const int lineHeight = 13;
    for (size_t page = 0; page < pages.size(); ++page) {
        if (page > 0) {
            writer.newPage();
        }
        painter.drawText(40, 30, title);
        int y = 60;
        for (const QString& line : pages[page]) {
            painter.drawText(40, y, line);
            y += lineHeight;
        }
        painter.drawText(190, 570, QString::number(static_cast<int>(page + 1)));
    }
    // The PDF must be finished before out is returned, because the painter, writer and buffer are
    // destroyed only after the return value has been formed.
    painter.end();
    return out;
}

namespace {

// Converts the text to Latin-1 and writes it as a PDF literal string, putting a backslash before
// each parenthesis and backslash. For example, a(b) becomes (a\(b\)).
QByteArray pdfString(const QString& text) {
    QByteArray out = "(";
    for (const char c : text.toLatin1()) {
        if (c == '(' || c == ')' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + ")";
}

} // namespace

// Objects are numbered from 1 in push order: page i is object 5 + 2i and its content stream is 6 +
// 2i, with outline items following. For example, 2 pages and 2 outline entries give pages 5 and 7,
// streams 6 and 8, and items 9 and 10, so lastItem is 10.
QByteArray makeOutlinedPdf(const std::vector<QStringList>& pages, const QStringList& outline) {
    // Objects: 1 catalog, 2 pages, 3 outline root, 4 font, then per page (page, contents), then items.
    const int firstPage = 5;
    const int firstItem = firstPage + 2 * static_cast<int>(pages.size());
    std::vector<QByteArray> objects;
    QByteArray kids;
    for (size_t i = 0; i < pages.size(); ++i) {
        kids += QByteArray::number(firstPage + 2 * static_cast<int>(i)) + " 0 R ";
    }
    objects.push_back("<< /Type /Catalog /Pages 2 0 R /Outlines 3 0 R >>");
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " +
                      QByteArray::number(static_cast<int>(pages.size())) + " >>");
    const int lastItem = firstItem + outline.size() - 1;
    objects.push_back("<< /Type /Outlines /First " + QByteArray::number(firstItem) + " 0 R /Last " +
                      QByteArray::number(lastItem) + " 0 R /Count " + QByteArray::number(outline.size()) +
                      " >>");
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    // Each outline entry points to page index 0 unless some line matches its text exactly. When a
    // matching line appears on several pages, the last one wins. indexOf returns only the first
    // equal entry, so only the first of two identical outline titles is ever assigned a page.
    std::vector<int> titlePage(static_cast<size_t>(outline.size()), 0);
    for (size_t i = 0; i < pages.size(); ++i) {
        // The font is set to F1 at size 11 with a leading of 14, starting at (40, 550). Each line
        // is shown with Tj, and T* then moves down by the leading.
        QByteArray stream = "BT /F1 11 Tf 14 TL 40 550 Td\n";
        for (const QString& line : pages[i]) {
            stream += pdfString(line) + " Tj T*\n";
            const int title = outline.indexOf(line);
            if (title >= 0) {
                titlePage[static_cast<size_t>(title)] = static_cast<int>(i);
            }
        }
        stream += "ET";
        const int id = firstPage + 2 * static_cast<int>(i);
        // The MediaBox is 420 by 595 points. Contents refers to the stream object that follows,
        // and F1 is mapped to font object 4.
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 420 595] /Contents " +
                          QByteArray::number(id + 1) + " 0 R /Resources << /Font << /F1 4 0 R >> >> >>");
        // /Length counts the stream bytes only, not the newlines around them.
        objects.push_back("<< /Length " + QByteArray::number(stream.size()) + " >>\nstream\n" + stream +
                          "\nendstream");
    }
    // Outline items form a doubly linked list through /Prev and /Next, all under object 3. Each
    // /Dest opens its page at the top (y 595).
    for (int k = 0; k < outline.size(); ++k) {
        QByteArray item = "<< /Title " + pdfString(outline[k]) + " /Parent 3 0 R";
        if (k > 0) {
            item += " /Prev " + QByteArray::number(firstItem + k - 1) + " 0 R";
        }
        if (k + 1 < outline.size()) {
            item += " /Next " + QByteArray::number(firstItem + k + 1) + " 0 R";
        }
        item += " /Dest [" + QByteArray::number(firstPage + 2 * titlePage[static_cast<size_t>(k)]) +
                " 0 R /XYZ 0 595 0] >>";
        objects.push_back(item);
    }
    // Each offset is taken before its "N 0 obj" line is appended, so every xref entry points at
    // the start of its object.
    QByteArray pdf = "%PDF-1.4\n";
    std::vector<int> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += QByteArray::number(static_cast<int>(i + 1)) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const int xref = pdf.size();
    // The table starts at object 0, the free entry with generation 65535, so it has objects.size()
    // + 1 entries. Every entry is a 10-digit offset, a 5-digit generation and a type, padded to a
    // fixed 20-byte line.
    pdf += "xref\n0 " + QByteArray::number(static_cast<int>(objects.size() + 1)) + "\n0000000000 65535 f \n";
    for (const int offset : offsets) {
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    }
    // startxref gives the byte offset of the "xref" keyword, and /Root names the catalog, object
    // 1.
    pdf += "trailer\n<< /Size " + QByteArray::number(static_cast<int>(objects.size() + 1)) +
           " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// Produces a 4×6 solid-colour PNG. The EPUB test compares the cover it reads back with a second
// call to this function, so the output is expected to be identical on every call.
QByteArray tinyPng() {
    QImage image(4, 6, QImage::Format_RGB32);
    image.fill(Qt::darkRed);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}
