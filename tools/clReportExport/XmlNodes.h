#pragma once
// What the generator's readers of XML (the report data, the job file) share over libxml2: the
// first problem libxml2 reports, kept as the message we show, and a node's name and text.

#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <string>

namespace lumo::reportgen {

// libxml2 reports problems through callbacks; the first message is the one we show (ctx is
// the std::string that keeps it).
inline void collectXmlError(void* ctx, const xmlError* error) {
    auto* message = static_cast<std::string*>(ctx);
    if (!message->empty() || !error) return;
    std::string text = error->message ? error->message : "unknown error";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    if (error->line > 0) text = "line " + std::to_string(error->line) + ": " + text;
    *message = text;
}

inline void structuredXmlError(void* ctx, xmlErrorPtr error) {
    collectXmlError(ctx, error);
}

inline std::string textOf(xmlNode* node) {
    xmlChar* content = xmlNodeGetContent(node);
    std::string s = content ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    return s;
}

inline std::string nameOf(xmlNode* node) {
    return reinterpret_cast<const char*>(node->name);
}

inline bool isElement(xmlNode* n) {
    return n->type == XML_ELEMENT_NODE;
}

} // namespace lumo::reportgen
