/*
 * Reads a job file into a JobData, from disk or from bytes in memory. Both entry points collect
 * libxml2's complaints in the caller's message while parsing, then hand the parsed document to one
 * shared reader. That reader checks the root element, copies the cover's texts and builds one row
 * for each record, in file order. A false return can leave the output partly filled, so callers
 * must go by the result.
 */
#include "tools/clReportExport/JobData.h"

#include "tools/clReportExport/XmlNodes.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <limits>
#include <map>
#include <memory>

namespace lumo::reportgen {
namespace {

// Only direct child elements count. If a name occurs twice, the later text replaces the earlier
// one.
std::map<std::string, std::string> childTexts(xmlNode* parent) {
    std::map<std::string, std::string> out;
    for (xmlNode* c = parent->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE) out[nameOf(c)] = textOf(c);
    return out;
}

using XmlDoc = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>;

bool readJob(const XmlDoc& doc, const std::string& path, JobData& out, std::string& message);

} // namespace

bool loadJob(const std::string& path, JobData& out, std::string& message) {
    message.clear();
    xmlSetStructuredErrorFunc(&message, structuredXmlError);
    XmlDoc doc(xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET), xmlFreeDoc);
    // The handler is unset before message can go out of scope, or a later libxml2 error would
    // write through a stale pointer.
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    return readJob(doc, path, out, message);
}

bool parseJob(std::string_view xml, const std::string& name, JobData& out, std::string& message) {
    message.clear();
    // xmlReadMemory takes its size as an int, so a larger size would be narrowed by the cast
    // below.
    if (xml.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        message = name + ": the job file cannot be read";
        return false;
    }
    xmlSetStructuredErrorFunc(&message, structuredXmlError);
    XmlDoc doc(
        xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, XML_PARSE_NONET),
        xmlFreeDoc);
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    return readJob(doc, name, out, message);
}

namespace {

bool readJob(const XmlDoc& doc, const std::string& path, JobData& out, std::string& message) {
    // A parser complaint already in message is kept and prefixed with the path; the general text
    // serves only when there is none.
    if (!doc) {
        message = path + ": " + (message.empty() ? "the job file cannot be read" : message);
        return false;
    }
    xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!root || nameOf(root) != "jobreport") {
        message = path + ": not a job file (no <jobreport>)";
        return false;
    }
    const auto info = childTexts(root);
    // An absent element and an empty one both give an empty string.
    auto get = [](const std::map<std::string, std::string>& m, const char* key) {
        const auto it = m.find(key);
        return it == m.end() ? std::string() : it->second;
    };
    out.title = get(info, "title");
    out.reportdatetime = get(info, "reportdatetime");
    out.company = get(info, "company");
    out.stations = get(info, "stations");
    out.operators = get(info, "operators");
    out.testdates = get(info, "testdates");
    out.testset = get(info, "testset");
    out.reportlogo = get(info, "reportlogo");
    out.rows.clear();
    for (xmlNode* c = root->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE || nameOf(c) != "record") continue;
        const auto f = childTexts(c);
        // The values are matched to JobRow's members by position. All are strings, so a swapped
        // pair would still compile.
        JobRow row{get(f, "xmlfile"),      get(f, "station"),         get(f, "circuit"),
                   get(f, "manufacturer"), get(f, "serialnumber"),    get(f, "testdatetime"),
                   get(f, "taps"),         get(f, "worstratioerror"), get(f, "fulltapknee"),
                   get(f, "verdict"),      get(f, "verdictreason"),   get(f, "historyflag"),
                   get(f, "filename"),     get(f, "sisterflag"),      get(f, "sisterreason")};
        if (row.xmlFile.empty()) {
            message = path + " line " + std::to_string(xmlGetLineNo(c)) +
                      ": a record without its <xmlfile>";
            return false;
        }
        out.rows.push_back(std::move(row));
    }
    return true;
}

} // namespace

} // namespace lumo::reportgen
