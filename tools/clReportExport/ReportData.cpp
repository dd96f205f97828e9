/*
 * Turns a report's XML into plain values in gated stages: parse the schema, parse the data file,
 * validate one against the other, and only then walk the tree into the ReportData. Each stage
 * writes libxml2's complaints into the caller's message, which keeps the first one it gets, so it
 * is emptied between stages. The walk leans on the validation before it and passes over elements
 * it does not know. A failed load returns before the walk, so the ReportData stays as it came in.
 */
#include "tools/clReportExport/ReportData.h"

#include "tools/clReportExport/XmlNodes.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlschemas.h>

#include <memory>

namespace lumo::reportgen {
namespace {

// The simple (text-only) children of an element.
void readSimple(xmlNode* parent, std::map<std::string, std::string>& out) {
    // A child with an element below it is skipped whole, while an empty element counts as simple
    // and is stored as an empty text. A repeated name keeps its last text, and entries already in
    // the map stay.
    for (xmlNode* c = parent->children; c; c = c->next) {
        if (!isElement(c)) continue;
        bool hasElementChild = false;
        for (xmlNode* g = c->children; g; g = g->next)
            hasElementChild |= isElement(g);
        if (!hasElementChild) out[nameOf(c)] = textOf(c);
    }
}

// The prefix picks the element names: with "dp" the row is read from dpPoint, dpAmps, dpVolts and
// dpRes. An absent element gives an empty text, since operator[] creates it.
PointRow readPoint(xmlNode* point, const char* prefix) {
    std::map<std::string, std::string> f;
    readSimple(point, f);
    const std::string p(prefix);
    return {f[p + "Point"], f[p + "Amps"], f[p + "Volts"], f[p + "Res"]};
}

} // namespace

LoadError loadReportData(const std::string& schemaPath, const std::string& xmlPath, ReportData& out,
                         std::string& message) {
    message.clear();
    xmlSetStructuredErrorFunc(&message, structuredXmlError);
    // The handler holds a pointer to the caller's string, so every return path has to unset it; a
    // later libxml2 error would otherwise write through a pointer that may dangle.
    struct Reset {
        ~Reset() { xmlSetStructuredErrorFunc(nullptr, nullptr); }
    } reset;

    // Each libxml2 object is owned with its own free function. Locals die in reverse order, so the
    // validation context goes before the schema it was made from.
    std::unique_ptr<xmlSchemaParserCtxt, decltype(&xmlSchemaFreeParserCtxt)> parserCtxt(
        xmlSchemaNewParserCtxt(schemaPath.c_str()), xmlSchemaFreeParserCtxt);
    if (!parserCtxt) return LoadError::SchemaUnreadable;
    xmlSchemaSetParserStructuredErrors(parserCtxt.get(), structuredXmlError, &message);
    std::unique_ptr<xmlSchema, decltype(&xmlSchemaFree)> schema(xmlSchemaParse(parserCtxt.get()),
                                                                xmlSchemaFree);
    if (!schema) {
        if (message.empty()) message = "the schema cannot be read";
        return LoadError::SchemaUnreadable;
    }

    // A schema that parsed may still have left a warning here, and that text would then hide the
    // real error of the data file.
    message.clear();
    // XML_PARSE_NONET keeps libxml2 from fetching anything over the network while parsing.
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
        xmlReadFile(xmlPath.c_str(), nullptr, XML_PARSE_NONET), xmlFreeDoc);
    if (!doc) {
        if (message.empty()) message = "the data file cannot be read";
        return LoadError::XmlUnreadable;
    }

    message.clear();
    std::unique_ptr<xmlSchemaValidCtxt, decltype(&xmlSchemaFreeValidCtxt)> valid(
        xmlSchemaNewValidCtxt(schema.get()), xmlSchemaFreeValidCtxt);
    xmlSchemaSetValidStructuredErrors(valid.get(), structuredXmlError, &message);
    // Zero is the one result that means valid: a positive value is a validation error and a
    // negative one an internal failure, and both stop the load.
    if (xmlSchemaValidateDoc(valid.get(), doc.get()) != 0) {
        if (message.empty()) message = "the data file does not follow the schema";
        return LoadError::XmlInvalid;
    }

    xmlNode* root = xmlDocGetRootElement(doc.get());
    for (xmlNode* c = root->children; c; c = c->next) {
        if (!isElement(c)) continue;
        if (nameOf(c) == "reportinfo") readSimple(c, out.info);
        if (nameOf(c) == "assessment") {
            AssessmentData a;
            for (xmlNode* l = c->children; l; l = l->next) {
                if (!isElement(l)) continue;
                if (nameOf(l) == "verdict") a.verdict = textOf(l);
                if (nameOf(l) != "assessmentline") continue;
                std::map<std::string, std::string> f;
                readSimple(l, f);
                // Only the exact text "1" marks a FAIL; "0", "true" or a missing element all read
                // as false.
                a.lines.emplace_back(f["text"], f["fail"] == "1");
            }
            // Set even when no line was found, so the presence of the element, not its content,
            // decides whether there is an assessment.
            out.assessment = std::move(a);
        }
        if (nameOf(c) == "accuracy") {
            std::vector<AccuracyLine> lines;
            for (xmlNode* l = c->children; l; l = l->next) {
                if (!isElement(l) || nameOf(l) != "accuracyline") continue;
                AccuracyLine line;
                for (xmlNode* f = l->children; f; f = f->next) {
                    if (!isElement(f)) continue;
                    const std::string name = nameOf(f);
                    if (name == "kind") {
                        const std::string kind = textOf(f);
                        // A text other than "row" or "headings" falls back to Text, which is also
                        // the default for a line without a kind.
                        line.kind = kind == "row"        ? AccuracyLine::Kind::Row
                                    : kind == "headings" ? AccuracyLine::Kind::Headings
                                                         : AccuracyLine::Kind::Text;
                    }
                    if (name == "text") line.text = textOf(f);
                    // Cells are appended in document order, so a cell's index is its column.
                    if (name == "cell") line.cells.push_back(textOf(f));
                    if (name == "result") line.result = textOf(f);
                }
                lines.push_back(std::move(line));
            }
            out.accuracy = std::move(lines);
        }
        if (nameOf(c) == "edits")
            for (xmlNode* e = c->children; e; e = e->next)
                if (isElement(e) && nameOf(e) == "edit") out.editNotes.push_back(textOf(e));
        if (nameOf(c) != "lumoreport") continue;
        for (xmlNode* r = c->children; r; r = r->next) {
            if (!isElement(r)) continue;
            if (nameOf(r) == "reportdata") {
                // Shares one map with reportinfo, so a name found in both keeps the text read
                // last.
                readSimple(r, out.info);
            } else if (nameOf(r) == "test") {
                TestData test;
                readSimple(r, test.fields);
                // The points sit one level deeper, in testdata, which readSimple skips once it has
                // child elements. Several testdata blocks are joined in document order.
                for (xmlNode* d = r->children; d; d = d->next) {
                    if (!isElement(d) || nameOf(d) != "testdata") continue;
                    for (xmlNode* p = d->children; p; p = p->next) {
                        if (!isElement(p)) continue;
                        if (nameOf(p) == "datapoint") test.dataPoints.push_back(readPoint(p, "dp"));
                        if (nameOf(p) == "graphpoint")
                            test.graphPoints.push_back(readPoint(p, "gp"));
                    }
                }
                out.tests.push_back(std::move(test));
            }
        }
    }
    return LoadError::None;
}

} // namespace lumo::reportgen
