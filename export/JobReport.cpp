#include "export/JobReport.h"

#include "core/AtomicFile.h"
#include "core/FileLock.h"
#include "core/PathJoin.h"
#include "export/AutoExport.h"
#include "export/ChildProcess.h"
#include "export/FreshPdf.h"
#include "export/JobReportData.h"
#include "export/ReportGenerator.h"
#include "export/XmlReport.h"
#include "records/luTest.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace lumo {
namespace {

namespace fs = std::filesystem;

// A folder of its own under the system's temporary folder, removed with everything in it. It
// holds a lock while it lives, so the folder of a run that was killed (its lock gone with it)
// is told from one in use and removed by the next run.
class TemporaryFolder {
  public:
    TemporaryFolder() {
        std::error_code ec;
        fs::path under = fs::temp_directory_path(ec);
        if (ec) under = "/tmp";
        removeAbandoned(under);
        std::string pattern = (under / (std::string(kPrefix) + "XXXXXX")).string();
        if (::mkdtemp(pattern.data())) {
            path_ = pattern;
            lock_.acquire(joinPath(path_, kLockName), 0);
        } else {
            error_ = errno;
        }
    }
    ~TemporaryFolder() {
        std::error_code ec;
        lock_.release();
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::string& path() const { return path_; }
    int error() const { return error_; }

  private:
    static constexpr const char* kPrefix = "lumo-job-";
    static constexpr const char* kLockName = ".in-use";

    // Folders of ours whose run is gone: old enough not to be one being set up, and unlocked.
    static void removeAbandoned(const fs::path& under) {
        std::error_code ec;
        const auto now = fs::file_time_type::clock::now();
        for (fs::directory_iterator it(under, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code e;
            const std::string name = it->path().filename().string();
            if (!name.starts_with(kPrefix) || name.size() != std::strlen(kPrefix) + 6 ||
                it->is_symlink(e) || !it->is_directory(e))
                continue;
            const auto written = it->last_write_time(e);
            if (e || now - written < kLeftTemporaryAge) continue;
            FileLock lock;
            if (!lock.acquire((it->path() / kLockName).string(), 0)) continue;
            fs::remove_all(it->path(), e);
        }
    }

    std::string path_;
    int error_ = 0;
    FileLock lock_;
};

// The generator's message for a record without the temporary file's name in front.
std::string withoutPrefix(const std::string& message, const std::string& xmlFile) {
    if (message.rfind(xmlFile + ": ", 0) == 0) return message.substr(xmlFile.size() + 2);
    return message;
}

// Compares the files themselves, so two spellings of a path or a link count as the same file. A
// path that does not exist gives false, so a PDF not made yet passes the overwrite check.
bool sameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec) && !ec;
}

} // namespace

JobReportResult MakeJobReport(const std::vector<std::string>& files, const std::string& pdfPath,
                              const JobReportOptions& options, const JobReportControl& control) {
    JobReportResult result;
    auto aborted = [&] { return control.aborted && control.aborted(); };
    auto progress = [&](JobReportProgress::Stage stage, std::size_t done, std::string file) {
        if (control.progress) control.progress({stage, done, files.size(), std::move(file)});
    };
    for (const std::string& f : files)
        if (sameFile(f, pdfPath)) {
            result.message = "The job report " + pdfPath + " would overwrite the record " + f;
            result.ownInput = true;
            return result;
        }
    const fs::path folder = fs::path(pdfPath).parent_path();
    std::error_code ec;
    if (!folder.empty() && !fs::is_directory(folder, ec)) {
        result.message =
            "Cannot write " + pdfPath + ": the folder " + folder.string() + " does not exist";
        return result;
    }
    // A folder that cannot take the PDF (read-only, or not ours) is said before the records
    // are laid out, not after.
    if (::access((folder.empty() ? fs::path(".") : folder).c_str(), W_OK) != 0) {
        result.message = "Cannot write " + pdfPath + ": the folder " +
                         (folder.empty() ? std::string(".") : folder.string()) +
                         " cannot be written (" + systemErrorText(errno) + ")";
        return result;
    }
    TemporaryFolder temp;
    if (temp.path().empty()) {
        result.message =
            "Cannot make a temporary folder for the job report: " + systemErrorText(temp.error());
        return result;
    }

    // Each record's report data, as its own PDF is made from it; the page images are not
    // needed, the generator draws the graphs from the data.
    JobFile job;
    job.title = options.title;
    job.reportDateTime = reportDateTime(options.reportTime);
    job.reportLogo = joinPath(options.installDir, "report_logo.bmp");
    std::vector<luTest> records;
    records.reserve(files.size());
    std::vector<std::size_t> rowFile; // the file of each row
    XmlReportOptions xmlOptions;
    xmlOptions.installDir = options.installDir;
    xmlOptions.reportTime = options.reportTime;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (aborted()) {
            result.aborted = true;
            result.message = "Aborted; no job report was written";
            return result;
        }
        const std::string& file = files[i];
        progress(JobReportProgress::Stage::Reading, i, file);
        std::string why;
        const auto bytes = readWholeFile(file, kMaxReadBytes, why);
        luTest& record = records.emplace_back();
        if (!bytes || !record.loadFromBytes(*bytes, file, options.recordSettings)) {
            result.failures.push_back(
                {file, bytes ? "not a test record (no record, device-image or legacy text "
                               "file, or damaged)"
                             : "cannot be read: " + why});
            records.pop_back();
            continue;
        }
        const std::optional<RatedReading> reading =
            options.assessRecord ? options.assessRecord(record) : std::nullopt;
        // The job's compact form has each record's assessment; the Accuracy page is in the
        // record's own PDF.
        xmlOptions.assessment.reset();
        std::optional<Assessment> assessment;
        if (reading) {
            assessment = reading->assessment;
            xmlOptions.assessment = xmlReportAssessment(reading->assessment);
        }
        xmlOptions.editNotes =
            options.editNotesOf ? options.editNotesOf(record) : std::vector<std::string>{};
        JobReportRow row = jobReportRow(record, assessment);
        if (options.historyFlag) row.historyFlag = options.historyFlag(record, file);
        if (options.sisterFlag) row.sisterReason = options.sisterFlag(record, file);
        if (!row.sisterReason.empty()) row.sisterFlag = "outlier";
        row.xmlFile = joinPath(temp.path(), "record" + std::to_string(i + 1) + ".xml");
        errno = 0;
        if (!WriteXmlReport(record, row.xmlFile, xmlOptions)) {
            result.message = "Cannot write " + row.xmlFile + ": " + systemErrorText(errno);
            return result;
        }
        job.rows.push_back(std::move(row));
        rowFile.push_back(i);
    }
    if (job.rows.empty()) {
        result.message = "No record could be read; no job report was written";
        return result;
    }
    std::vector<const luTest*> shown;
    for (const luTest& r : records)
        shown.push_back(&r);
    job.cover = jobReportCover(shown);
    // The report's order; rowFile follows its rows.
    {
        const std::vector<std::size_t> order = jobReportOrder(job.rows);
        std::vector<JobReportRow> rows;
        std::vector<std::size_t> files;
        for (const std::size_t i : order) {
            rows.push_back(std::move(job.rows[i]));
            files.push_back(rowFile[i]);
        }
        job.rows = std::move(rows);
        rowFile = std::move(files);
    }
    const std::string jobFile = joinPath(temp.path(), "job.xml");
    errno = 0;
    if (!writeFileAtomic(jobFile, JobFileContent(job))) {
        result.message = "Cannot write " + jobFile + ": " + systemErrorText(errno);
        return result;
    }

    const std::string program = reportGeneratorPath(options.installDir);
    removeLeftTemporaries(pdfPath, kLeftTemporaryAge);
    const FileStamp before = stampOf(pdfPath);
    // "N<TAB>STATUS<TAB>MESSAGE" for the N-th record; other lines are the generator's
    // messages, the last of which says why no PDF was written.
    std::string lastMessage;
    ChildProcess generator;
    generator.onLine = [&](const std::string& text) {
        const auto line = parseGeneratorLine(text);
        if (!line || line->number > job.rows.size()) {
            if (auto m = generatorMessage(text)) lastMessage = std::move(*m);
            return;
        }
        const std::size_t row = line->number - 1;
        if (line->status != 0)
            result.failures.push_back(
                {files[rowFile[row]], withoutPrefix(line->message, job.rows[row].xmlFile)});
        else
            ++result.included;
        const std::size_t laidOut = row + 1;
        if (laidOut < job.rows.size())
            progress(JobReportProgress::Stage::LayingOut, laidOut, files[rowFile[laidOut]]);
        else
            progress(JobReportProgress::Stage::Writing, laidOut, {});
    };
    // Ctrl+C reaches the generator too: it must stop (writing nothing), not be ignored.
    if (!generator.start(
            {program,
             {joinPath(options.installDir, kReportTemplateName),
              joinPath(options.installDir, kReportSchemaName), "--job", jobFile, pdfPath},
             std::nullopt,
             true})) {
        result.message = "The report generator " + program + " cannot be started";
        return result;
    }
    progress(JobReportProgress::Stage::LayingOut, 0, files[rowFile.front()]);
    ChildWait wait;
    wait.aborted = aborted;
    const ChildExit& how = generator.wait(wait);
    // A generator killed while it wrote leaves its temporary beside the PDF.
    if (how.kind == ChildExit::Kind::Signalled) removeLeftTemporaries(pdfPath);
    result.aborted = how.stopped || aborted();
    // The generator's word alone is not trusted: the PDF must be new, and a PDF.
    result.written = (how.exited(0) || how.exited(8)) && freshPdf(pdfPath, before);
    if (!result.written) {
        result.included = 0;
        if (result.aborted)
            result.message = "Aborted; no job report was written";
        else if (lastMessage.find(pdfPath) != std::string::npos) // it names the PDF itself
            result.message = "The report generator failed: " + lastMessage;
        else if (!lastMessage.empty())
            result.message = "The report generator could not make " + pdfPath + ": " + lastMessage;
        else
            result.message =
                "The report generator could not make " + pdfPath + " (" + how.describe() + ")";
    }
    // The failures in the order the files were given.
    std::stable_sort(result.failures.begin(), result.failures.end(),
                     [&](const JobRecordFailure& a, const JobRecordFailure& b) {
                         auto at = [&](const std::string& f) {
                             return std::find(files.begin(), files.end(), f) - files.begin();
                         };
                         return at(a.file) < at(b.file);
                     });
    return result;
}

} // namespace lumo
