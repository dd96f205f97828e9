// clReportExport TEMPLATE SCHEMA XML PDF: the report generator. Validates the report data
// against the schema, lays it out by the template and writes the PDF. Exit status 0 only
// when the PDF was written.
//
// clReportExport [TEMPLATE SCHEMA] --batch LIST: many reports in one process. LIST (a file,
// or "-" for the standard input) holds one "XML<TAB>PDF" pair a line; the template and
// schema default to those beside the program. Each pair gets one line on the standard
// output as it finishes: its line number, the status the single form would have ended with,
// and the message ("3<TAB>0<TAB>/out/T7.pdf"). A failed pair does not stop the others.
// SIGINT or SIGTERM stop the batch after the report being made: every PDF written is whole,
// and nothing is left half-written. Exit status 0 when every pair was made.

#include "core/PathJoin.h"
#include "core/ProgramFolder.h"
#include "tools/clReportExport/PdfReport.h"
#include "tools/clReportExport/ReportData.h"
#include "tools/clReportExport/ReportTemplate.h"

#include <QGuiApplication>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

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
    kBatchFailed = 8,      // some pairs of a batch failed
    kBatchInterrupted = 9, // a batch stopped by a signal
};

int fail(int code, const std::string& message) {
    std::fprintf(stderr, "clReportExport: %s\n", message.c_str());
    return code;
}

using namespace lumo::reportgen;

// One report: the status the single form exits with, and on failure the message.
int makeReport(const ReportTemplate& tmpl, const std::string& schemaPath,
               const std::string& xmlPath, const std::string& pdfPath, std::string& message) {
    ReportData data;
    switch (loadReportData(schemaPath, xmlPath, data, message)) {
    case LoadError::None:
        break;
    case LoadError::SchemaUnreadable:
        message = schemaPath + ": " + message;
        return kSchemaError;
    case LoadError::XmlUnreadable:
        message = xmlPath + ": " + message;
        return kXmlUnreadable;
    case LoadError::XmlInvalid:
        message = xmlPath + ": " + message;
        return kXmlInvalid;
    }
    switch (writePdfReport(data, tmpl, pdfPath, message)) {
    case PdfError::None:
        return kOk;
    case PdfError::ImageMissing:
        return kImageMissing;
    case PdfError::WriteFailed:
        return kPdfFailed;
    }
    return kPdfFailed;
}

volatile std::sig_atomic_t g_stop = 0;

extern "C" void onStopSignal(int) {
    g_stop = 1;
}

int runBatch(const ReportTemplate& tmpl, const std::string& schemaPath,
             const std::string& listPath) {
    std::ifstream file;
    std::istream* in = &std::cin;
    if (listPath != "-") {
        file.open(listPath, std::ios::binary);
        if (!file) return fail(kUsage, "cannot read the list " + listPath);
        in = &file;
    }
    // A signal only sets the flag: the report being written is finished first.
    struct sigaction sa {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);

    int failed = 0, lineNo = 0;
    std::string line;
    while (!g_stop && std::getline(*in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        const auto tab = line.find('\t');
        int code = kUsage;
        std::string message;
        if (tab == std::string::npos || tab == 0 || tab + 1 == line.size()) {
            message = listPath + " line " + std::to_string(lineNo) + ": not XML<TAB>PDF";
        } else {
            const std::string pdf = line.substr(tab + 1);
            code = makeReport(tmpl, schemaPath, line.substr(0, tab), pdf, message);
            if (code == kOk) message = pdf;
        }
        if (code != kOk) {
            ++failed;
            std::fprintf(stderr, "clReportExport: %s\n", message.c_str());
        }
        std::printf("%d\t%d\t%s\n", lineNo, code, message.c_str());
        std::fflush(stdout);
    }
    if (g_stop) return fail(kBatchInterrupted, "interrupted; the reports made so far are whole");
    return failed ? kBatchFailed : kOk;
}

} // namespace

int main(int argc, char** argv) {
    std::string templatePath, schemaPath, xmlPath, pdfPath, listPath;
    const bool batch = (argc == 3 && std::strcmp(argv[1], "--batch") == 0) ||
                       (argc == 5 && std::strcmp(argv[3], "--batch") == 0);
    if (batch) {
        listPath = argv[argc - 1];
        const std::string here = lumo::programFolder();
        templatePath = argc == 5 ? std::string(argv[1]) : lumo::joinPath(here, "lumoreport.mrt");
        schemaPath = argc == 5 ? std::string(argv[2]) : lumo::joinPath(here, "lumotest.xsd");
    } else if (argc == 5) {
        templatePath = argv[1], schemaPath = argv[2], xmlPath = argv[3], pdfPath = argv[4];
    } else {
        return fail(kUsage, "usage: clReportExport TEMPLATE SCHEMA XML PDF\n"
                            "       clReportExport [TEMPLATE SCHEMA] --batch LIST");
    }

    // The generator never shows a window; fonts and images need a GUI application object.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);

    std::string message;
    ReportTemplate tmpl;
    if (!std::filesystem::is_regular_file(templatePath))
        return fail(kTemplateError, "the template " + templatePath + " does not exist");
    if (!loadTemplate(templatePath, tmpl, message)) return fail(kTemplateError, message);
    if (!std::filesystem::is_regular_file(schemaPath))
        return fail(kSchemaError, "the schema " + schemaPath + " does not exist");

    if (batch) return runBatch(tmpl, schemaPath, listPath);
    const int code = makeReport(tmpl, schemaPath, xmlPath, pdfPath, message);
    return code == kOk ? kOk : fail(code, message);
}
