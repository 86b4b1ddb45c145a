/*
 * Reads an EPUB from its zip. META-INF/container.xml names the package file, which supplies three
 * things: its metadata gives title, author and language; its manifest maps ids to archive paths
 * and marks the navigation document and cover; its spine lists the content documents in reading
 * order. Chapter titles come from the navigation document's toc, or from the NCX when that yields
 * none, keyed by resolved path. Each spine document is decoded, parsed by readHtmlText and made
 * into chapters by spineChapters.
 */
#include "import/epubreader.h"

#include "import/htmlreader.h"
#include "import/textdecode.h"
#include "import/xmltree.h"
#include "import/ziparchive.h"

#include <QDir>
#include <QUrl>

#include <map>

namespace {

// A book unpacks to a few times its size; more is a zip bomb.
const qint64 kMaxUnpackedBytes = 1024LL * 1024 * 1024;

struct ManifestItem {
    QString path; // inside the archive
    QString mediaType;
    QString properties;
};

// An href relative to the file that holds it, as a path inside the archive.
QString resolve(const QString& baseFile, const QString& href) {
    // Drops the fragment, undoes percent-encoding and joins the href to baseFile's folder unless
    // it starts with "/"; e.g. base "OEBPS/Text/a.xhtml" and "../img/c%201.jpg#x" give
    // "OEBPS/img/c 1.jpg". An href that is only a fragment gives an empty path, which callers
    // skip.
    QString target = QUrl::fromPercentEncoding(href.section(QLatin1Char('#'), 0, 0).toUtf8());
    if (target.isEmpty()) {
        return QString();
    }
    const int slash = baseFile.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0 && !target.startsWith(QLatin1Char('/'))) {
        target = baseFile.left(slash + 1) + target;
    }
    QString clean = QDir::cleanPath(target);
    // An absolute href such as "/x.xhtml" ends as "x.xhtml", the form of a path inside the
    // archive.
    while (clean.startsWith(QLatin1Char('/'))) {
        clean.remove(0, 1);
    }
    return clean;
}

// nav.xhtml: <nav epub:type="toc"> links; the first title seen for a file wins.
void navTitles(const QByteArray& bytes, const QString& navPath, std::map<QString, QString>& titles) {
    XmlTree tree;
    if (!tree.parse(bytes)) {
        return;
    }
    xmlNode* toc = nullptr;
    for (xmlNode* nav : findElements(tree.root(), "nav")) {
        // The type is a space-separated list; the first nav whose list holds "toc" is used, and
        // other navs, such as landmarks, are ignored.
        if (attribute(nav, "type").split(QLatin1Char(' ')).contains(QStringLiteral("toc"))) {
            toc = nav;
            break;
        }
    }
    if (!toc) {
        return;
    }
    for (xmlNode* a : findElements(toc, "a")) {
        const QString path = resolve(navPath, attribute(a, "href"));
        const QString title = simplifiedText(textOf(a));
        // Fragments were dropped, so several links into one file share a path; only the first
        // one's title is kept.
        if (!path.isEmpty() && !title.isEmpty() && !titles.count(path)) {
            titles[path] = title;
        }
    }
}

void ncxTitles(const QByteArray& bytes, const QString& ncxPath, std::map<QString, QString>& titles) {
    XmlTree tree;
    if (!tree.parse(bytes)) {
        return;
    }
    for (xmlNode* point : findElements(tree.root(), "navPoint")) {
        xmlNode* label = findElement(point, "navLabel");
        xmlNode* content = findElement(point, "content");
        const QString path = resolve(ncxPath, attribute(content, "src"));
        const QString title = simplifiedText(textOf(label ? findElement(label, "text") : nullptr));
        if (!path.isEmpty() && !title.isEmpty() && !titles.count(path)) {
            titles[path] = title;
        }
    }
}

QString suffixForImage(const QString& mediaType, const QString& path) {
    if (mediaType == QLatin1String("image/jpeg")) {
        return QStringLiteral("jpg");
    }
    if (mediaType == QLatin1String("image/png")) {
        return QStringLiteral("png");
    }
    if (mediaType == QLatin1String("image/gif")) {
        return QStringLiteral("gif");
    }
    if (mediaType == QLatin1String("image/webp")) {
        return QStringLiteral("webp");
    }
    // Other types fall back to the path's own suffix, lowercased, with "jpeg" spelled "jpg":
    // "cover.JPEG" gives "jpg".
    const QString suffix = path.section(QLatin1Char('.'), -1).toLower();
    return suffix == QLatin1String("jpeg") ? QStringLiteral("jpg") : suffix;
}

QString firstMeta(xmlNode* metadata, const char* name) {
    xmlNode* node = findElement(metadata, name);
    return node ? simplifiedText(textOf(node)) : QString();
}

// One spine document as chapters: the table of contents' title starts a chapter there; its first
// heading is spoken as the title, or the title itself when the document has no heading first.
std::vector<DocChapter> spineChapters(const HtmlContent& content, const QString& tocTitle) {
    // With no toc title, the document's own headings split it into chapters.
    if (tocTitle.isEmpty()) {
        return chaptersFromBlocks(content.blocks);
    }
    DocChapter chapter;
    chapter.title = tocTitle;
    size_t first = 0;
    // Otherwise the whole document is one chapter under the toc title. If it opens with a heading,
    // that heading is the first paragraph; if not, the toc title is spoken first: blocks ["Text"]
    // under "Chapter 1" give ["Chapter 1", "Text"]. Later headings stay plain paragraphs.
    if (!content.blocks.empty() && content.blocks.front().headingLevel > 0) {
        chapter.paragraphs.append(content.blocks.front().text);
        first = 1;
    } else {
        chapter.paragraphs.append(tocTitle);
    }
    for (size_t i = first; i < content.blocks.size(); ++i) {
        chapter.paragraphs.append(content.blocks[i].text);
    }
    return {chapter};
}

} // namespace

ReadError readEpub(const QByteArray& bytes, Document& doc, const ReadControl& control) {
    ZipEntries zip;
    if (const ReadError error = readZipDocument(bytes, kMaxUnpackedBytes, zip, control);
        error != ReadError::None) {
        return error;
    }
    XmlTree container;
    if (!container.parse(zip.value(QStringLiteral("META-INF/container.xml")))) {
        return ReadError::Damaged;
    }
    const QString opfPath = attribute(findElement(container.root(), "rootfile"), "full-path");
    XmlTree opf;
    // The package file is required; without it there is nothing to read, so the file is Damaged.
    if (opfPath.isEmpty() || !opf.parse(zip.value(opfPath))) {
        return ReadError::Damaged;
    }
    xmlNode* metadata = findElement(opf.root(), "metadata");
    doc.title = firstMeta(metadata, "title");
    doc.author = firstMeta(metadata, "creator");
    doc.language = firstMeta(metadata, "language");

    std::map<QString, ManifestItem> manifest;
    QString navPath;
    QString coverId;
    // EPUB 2 names the cover by a meta element whose content is an item id; EPUB 3 marks the item
    // with the cover-image property. Both are checked, and the last matching item wins.
    for (xmlNode* meta : findElements(metadata, "meta")) {
        if (attribute(meta, "name") == QLatin1String("cover")) {
            coverId = attribute(meta, "content");
        }
    }
    QString coverPath;
    QString coverType;
    for (xmlNode* item : findElements(findElement(opf.root(), "manifest"), "item")) {
        ManifestItem m{resolve(opfPath, attribute(item, "href")), attribute(item, "media-type"),
                       attribute(item, "properties")};
        const QString id = attribute(item, "id");
        const QStringList properties = m.properties.split(QLatin1Char(' '));
        if (properties.contains(QStringLiteral("nav"))) {
            navPath = m.path;
        }
        if (properties.contains(QStringLiteral("cover-image")) || (!coverId.isEmpty() && id == coverId)) {
            coverPath = m.path;
            coverType = m.mediaType;
        }
        manifest[id] = m;
    }

    std::map<QString, QString> titles;
    if (!navPath.isEmpty()) {
        navTitles(zip.value(navPath), navPath, titles);
    }
    xmlNode* spine = findElement(opf.root(), "spine");
    const QString ncxId = attribute(spine, "toc");
    // The NCX, named by the spine's toc attribute, is read only when the navigation document gave
    // no titles.
    if (titles.empty() && manifest.count(ncxId)) {
        ncxTitles(zip.value(manifest[ncxId].path), manifest[ncxId].path, titles);
    }

    const std::vector<xmlNode*> itemrefs = findElements(spine, "itemref");
    int done = 0;
    for (xmlNode* ref : itemrefs) {
        if (control.stopped()) {
            return ReadError::Cancelled;
        }
        // Progress counts items before reading them, skipped ones included, so the last item
        // reports (n-1)/n and only the final report reaches 1.0.
        control.report(static_cast<double>(done++) / static_cast<double>(itemrefs.size()));
        const auto it = manifest.find(attribute(ref, "idref"));
        // Unknown ids, non-linear items and anything not HTML, such as images, are skipped.
        if (it == manifest.end() || attribute(ref, "linear") == QLatin1String("no") ||
            !it->second.mediaType.contains(QLatin1String("html"))) {
            continue;
        }
        QString text;
        QByteArray used;
        // An item that cannot be decoded is skipped; the rest of the book is still read.
        if (!decodeText(zip.value(it->second.path), true, QByteArray(), text, used)) {
            continue;
        }
        HtmlContent content;
        // The inner reader gets the cancel check but no progress, so its per-chunk fractions don't
        // overwrite the per-item progress.
        if (!readHtmlText(text, content, ReadControl{control.cancelled, {}})) {
            return ReadError::Cancelled;
        }
        const auto title = titles.find(it->second.path);
        appendChapters(doc.chapters,
                       spineChapters(content, title == titles.end() ? QString() : title->second));
    }
    if (!coverPath.isEmpty()) {
        bool found = false;
        doc.cover = zip.value(coverPath, &found);
        // The cover is kept only when its entry exists and has bytes; otherwise it is cleared and
        // no suffix is set.
        if (found && !doc.cover.isEmpty()) {
            doc.coverSuffix = suffixForImage(coverType, coverPath);
        } else {
            doc.cover.clear();
        }
    }
    control.report(1.0);
    return ReadError::None;
}
