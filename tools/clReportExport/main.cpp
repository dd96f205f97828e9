// clReportExport TEMPLATE SCHEMA XML PDF: the report generator. Validates the report data
// against the schema, lays it out by the template and writes the PDF. Exit status 0 only
// when the PDF was written.

#include "tools/clReportExport/PdfReport.h"
#include "tools/clReportExport/ReportData.h"
#include "tools/clReportExport/ReportTemplate.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

enum Exit {
    kOk = 0,
    kUsage = 1,
    kTemplateError = 2,
    kSchemaError = 3,
    kXmlUnreadable = 4,
    kXmlInvalid = 5,
    kImageMissing = 6,
    kPdfFailed = 7,
};

int fail(int code, const std::string& message) {
    std::fprintf(stderr, "clReportExport: %s\n", message.c_str());
    return code;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) return fail(kUsage, "usage: clReportExport TEMPLATE SCHEMA XML PDF");
    const std::string templatePath = argv[1], schemaPath = argv[2], xmlPath = argv[3],
                      pdfPath = argv[4];

    // The generator never shows a window; fonts and images need a GUI application object.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);

    using namespace lumo::reportgen;
    std::string message;
    ReportTemplate tmpl;
    if (!std::filesystem::is_regular_file(templatePath))
        return fail(kTemplateError, "the template " + templatePath + " does not exist");
    if (!loadTemplate(templatePath, tmpl, message)) return fail(kTemplateError, message);
    if (!std::filesystem::is_regular_file(schemaPath))
        return fail(kSchemaError, "the schema " + schemaPath + " does not exist");

    ReportData data;
    switch (loadReportData(schemaPath, xmlPath, data, message)) {
    case LoadError::None:
        break;
    case LoadError::SchemaUnreadable:
        return fail(kSchemaError, schemaPath + ": " + message);
    case LoadError::XmlUnreadable:
        return fail(kXmlUnreadable, xmlPath + ": " + message);
    case LoadError::XmlInvalid:
        return fail(kXmlInvalid, xmlPath + ": " + message);
    }
    switch (writePdfReport(data, tmpl, pdfPath, message)) {
    case PdfError::None:
        return kOk;
    case PdfError::ImageMissing:
        return fail(kImageMissing, message);
    case PdfError::WriteFailed:
        return fail(kPdfFailed, message);
    }
    return kPdfFailed;
}
