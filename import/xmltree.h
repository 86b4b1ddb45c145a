#pragma once
// A parsed XML file for the readers of zipped formats (EPUB packages, DOCX, ODT): no network, no DTDs,
// no entity expansion. Names are compared without their namespace prefix.

#include <QByteArray>
#include <QString>

#include <libxml/tree.h>

#include <functional>
#include <vector>

class XmlTree {
public:
    XmlTree() = default;
    XmlTree(const XmlTree&) = delete;
    XmlTree& operator=(const XmlTree&) = delete;
    ~XmlTree();

    bool parse(const QByteArray& bytes);
    xmlNode* root() const;

private:
    xmlDoc* doc_ = nullptr;
};

bool isElement(const xmlNode* node, const char* localName);
// The element's attribute by local name ("full-path", "val" for "w:val"); empty when missing.
QString attribute(const xmlNode* node, const char* localName);
// All text below the node, in document order.
QString textOf(const xmlNode* node);
// The first descendant element with the local name (depth first), or null.
xmlNode* findElement(xmlNode* node, const char* localName);
// Every descendant element with the local name, in document order.
std::vector<xmlNode*> findElements(xmlNode* node, const char* localName);

// What a walk does after visiting an element.
enum class ElementWalk { Descend, SkipChildren, Stop };
// Visits every descendant element in document order, without recursion: documents nest deeply enough
// to exhaust a stack.
void walkElements(xmlNode* node, const std::function<ElementWalk(xmlNode*)>& visit);
