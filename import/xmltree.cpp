/*
 * Wraps libxml2: XmlTree owns one parsed document, freed when it is parsed again or destroyed.
 * Free helpers match elements and attributes by local name only (prefix ignored, namespace not
 * checked) and gather the text beneath a node. walkElements visits descendant elements in document
 * order with an explicit stack, and its visitor chooses to descend, skip the children or stop;
 * findElement and findElements are built on it.
 */
#include "import/xmltree.h"

#include <libxml/parser.h>

#include <cstring>

XmlTree::~XmlTree() {
    if (doc_) {
        xmlFreeDoc(doc_);
    }
}

bool XmlTree::parse(const QByteArray& bytes) {
    if (doc_) {
        xmlFreeDoc(doc_);
    }
    // No network access, no error or warning output, CDATA merged into text nodes, recovery from
    // malformed markup, and compact node storage; recovery lets damaged files still give a partial
    // tree.
    doc_ = xmlReadMemory(bytes.constData(), bytes.size(), nullptr, nullptr,
                         XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA |
                             XML_PARSE_RECOVER | XML_PARSE_COMPACT);
    // Success also needs a root element; after a failure root() returns nullptr whether or not a
    // document was built.
    return doc_ && xmlDocGetRootElement(doc_);
}

xmlNode* XmlTree::root() const {
    return doc_ ? xmlDocGetRootElement(doc_) : nullptr;
}

bool isElement(const xmlNode* node, const char* localName) {
    // node->name holds the local name, so "p" matches text:p and a p from any other namespace
    // alike.
    return node && node->type == XML_ELEMENT_NODE &&
           std::strcmp(reinterpret_cast<const char*>(node->name), localName) == 0;
}

QString attribute(const xmlNode* node, const char* localName) {
    if (!node || node->type != XML_ELEMENT_NODE) {
        return QString();
    }
    for (const xmlAttr* a = node->properties; a; a = a->next) {
        // The first matching attribute wins, and its value is read from its first child node only.
        if (std::strcmp(reinterpret_cast<const char*>(a->name), localName) == 0 && a->children) {
            return QString::fromUtf8(reinterpret_cast<const char*>(a->children->content));
        }
    }
    return QString();
}

namespace {

void collectText(const xmlNode* node, QString& out) {
    for (const xmlNode* child = node->children; child; child = child->next) {
        if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
            out.append(QString::fromUtf8(reinterpret_cast<const char*>(child->content)));
        } else if (child->type == XML_ELEMENT_NODE) {
            collectText(child, out);
        }
    }
}

void collect(xmlNode* node, const char* localName, std::vector<xmlNode*>& out, bool firstOnly) {
    walkElements(node, [&](xmlNode* n) {
        if (!isElement(n, localName)) {
            return ElementWalk::Descend;
        }
        out.push_back(n);
        // Matches keep descending, so findElements also returns matches nested inside other
        // matches.
        return firstOnly ? ElementWalk::Stop : ElementWalk::Descend;
    });
}

} // namespace

QString textOf(const xmlNode* node) {
    QString out;
    if (node) {
        collectText(node, out);
    }
    return out;
}

xmlNode* findElement(xmlNode* node, const char* localName) {
    std::vector<xmlNode*> found;
    collect(node, localName, found, true);
    return found.empty() ? nullptr : found.front();
}

std::vector<xmlNode*> findElements(xmlNode* node, const char* localName) {
    std::vector<xmlNode*> found;
    collect(node, localName, found, false);
    return found;
}

void walkElements(xmlNode* node, const std::function<ElementWalk(xmlNode*)>& visit) {
    std::vector<xmlNode*> stack;
    // Children are pushed last to first so popping yields the first child first, a pre-order in
    // document order; the start node itself is never visited, only its descendants.
    for (xmlNode* child = node ? node->last : nullptr; child; child = child->prev) {
        stack.push_back(child);
    }
    while (!stack.empty()) {
        xmlNode* n = stack.back();
        stack.pop_back();
        // Text, comment and other non-element nodes are pushed but skipped here, and never passed
        // to the visitor.
        if (n->type != XML_ELEMENT_NODE) {
            continue;
        }
        const ElementWalk next = visit(n);
        // Stop ends the walk at once and discards every node still on the stack.
        if (next == ElementWalk::Stop) {
            return;
        }
        if (next == ElementWalk::Descend) {
            for (xmlNode* child = n->last; child; child = child->prev) {
                stack.push_back(child);
            }
        }
    }
}
