// clReportExport TEMPLATE SCHEMA XML PDF: the report generator. Validates the report data
// against the schema, lays it out by the template and writes the PDF. Exit status 0 only
// when the PDF was written.
//
// clReportExport [TEMPLATE SCHEMA] --batch LIST: many reports in one process. LIST (a file,
// or "-" for the standard input) holds one "XML<TAB>PDF" pair a line; the template and
// schema default to those beside the program. Each pair gets one line on the standard
// output as it finishes: its line number, the status the single form would have ended with,
// and the message ("3<TAB>0<TAB>/out/T7.pdf"). A failed pair does not stop the others.
// SIGINT, SIGTERM or SIGHUP stop the batch after the report being made: every PDF written is whole,
// and nothing is left half-written. Exit status 0 when every pair was made.
//
// clReportExport [TEMPLATE SCHEMA] --job JOBFILE PDF: one PDF of many records, the job
// report. JOBFILE (JobData.h) gives the cover's texts and one row a record with its report
// data file. The PDF holds the cover, the summary table and then each record's report in the
// job's compact form (PdfReport.h), numbered across the whole document. Each record gets a line
// as it is laid out, as in the batch form ("2<TAB>5<TAB>/tmp/r2.xml: line 3: ..."); a record
// that fails is left out of the table and the pages, the others are still made. Exit status 0
// when the PDF holds every record, 8 when it was written without some, another failure code
// when none was written. A signal stops it before the PDF is written: no PDF, status 9.

#include "core/PathJoin.h"
#include "core/ProgramFolder.h"
#include "tools/clReportExport/JobData.h"
#include "tools/clReportExport/JobPages.h"
#include "tools/clReportExport/PdfReport.h"
#include "tools/clReportExport/ReportData.h"
#include "tools/clReportExport/ReportTemplate.h"

#include <CLI/CLI.hpp>
#include <QBuffer>
#include <QGuiApplication>
#include <QPdfWriter>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <list>
#include <memory>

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

// Catches SIGINT, SIGTERM and SIGHUP (a closed terminal, which reaches every program of its
// session) into g_stop for the rest of the run.
void stopOnSignals() {
    struct sigaction sa {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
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
    stopOnSignals();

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

int runJob(const ReportTemplate& tmpl, const std::string& schemaPath, const std::string& jobPath,
           const std::string& pdfPath) {
    stopOnSignals();
    JobData job;
    std::string message;
    if (!loadJob(jobPath, job, message)) return fail(kXmlUnreadable, message);
    if (job.rows.empty()) return fail(kXmlInvalid, jobPath + ": the job names no record");

    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    int failed = 0;
    {
        QPdfWriter writer(&pdf);
        const std::string title = job.title.empty() ? tmpl.title : job.title;
        setUpWriter(writer, tmpl, qs(title));
        // The pages draw from the data they were made of: it stays until they are painted.
        std::list<ReportData> data;
        std::vector<JobRow> rows;
        std::vector<std::vector<Page>> recordPages;
        for (std::size_t i = 0; i < job.rows.size(); ++i) {
            if (g_stop) return fail(kBatchInterrupted, "interrupted; no PDF was written");
            const JobRow& row = job.rows[i];
            ReportData& d = data.emplace_back();
            int code = kOk;
            switch (loadReportData(schemaPath, row.xmlFile, d, message)) {
            case LoadError::None:
                break;
            case LoadError::SchemaUnreadable:
                message = schemaPath + ": " + message, code = kSchemaError;
                break;
            case LoadError::XmlUnreadable:
                message = row.xmlFile + ": " + message, code = kXmlUnreadable;
                break;
            case LoadError::XmlInvalid:
                message = row.xmlFile + ": " + message, code = kXmlInvalid;
                break;
            }
            if (code == kOk) {
                Images images;
                std::vector<Page> pages =
                    buildReportPages(writer, d, tmpl, images, ReportForm::Job);
                if (images.missing.empty()) {
                    rows.push_back(row);
                    recordPages.push_back(std::move(pages));
                    message = row.xmlFile;
                } else {
                    message = row.xmlFile + ": cannot read the image " + images.missing;
                    code = kImageMissing;
                }
            }
            if (code != kOk) {
                ++failed;
                data.pop_back();
                std::fprintf(stderr, "clReportExport: %s\n", message.c_str());
            }
            std::printf("%zu\t%d\t%s\n", i + 1, code, message.c_str());
            std::fflush(stdout);
        }
        if (rows.empty()) return fail(kBatchFailed, "no record could be laid out; no PDF written");

        auto firstPages = std::make_shared<std::vector<int>>();
        Images images;
        std::vector<Page> pages = buildJobFrontPages(writer, tmpl, job, rows, images, firstPages);
        for (std::vector<Page>& record : recordPages) {
            firstPages->push_back(static_cast<int>(pages.size()) + 1);
            std::move(record.begin(), record.end(), std::back_inserter(pages));
        }
        if (g_stop) return fail(kBatchInterrupted, "interrupted; no PDF was written");
        if (!paintPages(writer, tmpl, pages))
            return fail(kPdfFailed, "cannot write the PDF " + pdfPath);
    }
    if (g_stop) return fail(kBatchInterrupted, "interrupted; no PDF was written");
    if (!savePdf(pdf.data(), pdfPath, message)) return fail(kPdfFailed, message);
    return failed ? kBatchFailed : kOk;
}

constexpr const char* kUsageText = "usage: clReportExport TEMPLATE SCHEMA XML PDF\n"
                                   "       clReportExport [TEMPLATE SCHEMA] --batch LIST\n"
                                   "       clReportExport [TEMPLATE SCHEMA] --job JOBFILE PDF";

struct Arguments {
    std::string templatePath, schemaPath, xmlPath, pdfPath, listPath, jobPath;
    bool batch = false, job = false;
};

// The three forms; false for any other command line.
bool parseArguments(int argc, char** argv, Arguments& a) {
    CLI::App app{"clReportExport"};
    app.set_help_flag();
    std::vector<std::string> paths;
    app.add_option("--batch", a.listPath);
    app.add_option("--job", a.jobPath);
    app.add_option("paths", paths);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError&) {
        return false;
    }
    a.batch = app.count("--batch") > 0;
    a.job = app.count("--job") > 0;
    if (a.batch && a.job) return false;
    // The template and schema of the batch and job forms default to those beside the program.
    if (a.batch || a.job) {
        if (a.job && paths.empty()) return false;
        const std::size_t given = paths.size() - (a.job ? 1 : 0);
        if (given != 0 && given != 2) return false;
        const std::string here = lumo::programFolder();
        a.templatePath = given ? paths[0] : lumo::joinPath(here, "lumoreport.mrt");
        a.schemaPath = given ? paths[1] : lumo::joinPath(here, "lumotest.xsd");
        if (a.job) a.pdfPath = paths.back();
        return true;
    }
    if (paths.size() != 4) return false;
    a.templatePath = paths[0], a.schemaPath = paths[1], a.xmlPath = paths[2], a.pdfPath = paths[3];
    return true;
}

} // namespace

int main(int argc, char** argv) {
    Arguments args;
    if (!parseArguments(argc, argv, args)) return fail(kUsage, kUsageText);
    const std::string &templatePath = args.templatePath, &schemaPath = args.schemaPath,
                      &xmlPath = args.xmlPath, &pdfPath = args.pdfPath, &listPath = args.listPath,
                      &jobPath = args.jobPath;
    const bool batch = args.batch, job = args.job;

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
    if (job) return runJob(tmpl, schemaPath, jobPath, pdfPath);
    const int code = makeReport(tmpl, schemaPath, xmlPath, pdfPath, message);
    return code == kOk ? kOk : fail(code, message);
}
