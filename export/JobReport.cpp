#include "export/JobReport.h"

#include "core/AtomicFile.h"
#include "core/PathJoin.h"
#include "export/AutoExport.h"
#include "export/FreshPdf.h"
#include "export/JobReportData.h"
#include "export/SpawnProgram.h"
#include "export/XmlReport.h"
#include "records/luTest.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lumo {
namespace {

namespace fs = std::filesystem;

// A folder of its own under the system's temporary folder, removed with everything in it.
class TemporaryFolder {
  public:
    TemporaryFolder() {
        std::error_code ec;
        std::string pattern = (fs::temp_directory_path(ec) / "lumo-job-XXXXXX").string();
        if (ec) pattern = "/tmp/lumo-job-XXXXXX";
        if (::mkdtemp(pattern.data()))
            path_ = pattern;
        else
            error_ = errno;
    }
    ~TemporaryFolder() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::string& path() const { return path_; }
    int error() const { return error_; }

  private:
    std::string path_;
    int error_ = 0;
};

// The generator with its standard output and error on one pipe; -1 when it cannot start.
pid_t startGenerator(const std::string& program, const std::vector<std::string>& args, int& out) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
    // Ctrl+C reaches the generator too: it must stop (writing nothing), not be ignored.
    const pid_t pid = spawnProgram(program, args, {kStreamNull, fds[1], fds[1]});
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        return -1;
    }
    out = fds[0];
    return pid;
}

// The generator's message for a record without the temporary file's name in front.
std::string withoutPrefix(const std::string& message, const std::string& xmlFile) {
    if (message.rfind(xmlFile + ": ", 0) == 0) return message.substr(xmlFile.size() + 2);
    return message;
}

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
        const std::optional<Assessment> assessment =
            options.assessRecord ? options.assessRecord(record) : std::nullopt;
        xmlOptions.assessment.reset();
        if (assessment) xmlOptions.assessment = xmlReportAssessment(*assessment);
        JobReportRow row = jobReportRow(record, assessment);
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
    job.company = jobReportCompany(shown);
    const std::string jobFile = joinPath(temp.path(), "job.xml");
    errno = 0;
    if (!writeFileAtomic(jobFile, JobFileContent(job))) {
        result.message = "Cannot write " + jobFile + ": " + systemErrorText(errno);
        return result;
    }

    const std::string program = reportGeneratorPath(options.installDir);
    const FileStamp before = stampOf(pdfPath);
    int out = -1;
    const pid_t pid =
        startGenerator(program,
                       {joinPath(options.installDir, kReportTemplateName),
                        joinPath(options.installDir, kReportSchemaName), "--job", jobFile, pdfPath},
                       out);
    if (pid < 0) {
        result.message = "The report generator " + program + " cannot be started";
        return result;
    }
    progress(JobReportProgress::Stage::LayingOut, 0, files[rowFile.front()]);
    // "N<TAB>STATUS<TAB>MESSAGE" for the N-th record; other lines are the generator's
    // messages, the last of which says why no PDF was written.
    std::string partial, lastMessage;
    std::size_t laidOut = 0;
    bool stopped = false;
    auto line = [&](const std::string& text) {
        const auto t1 = text.find('\t');
        const auto t2 = t1 == std::string::npos ? t1 : text.find('\t', t1 + 1);
        const long n = std::strtol(text.c_str(), nullptr, 10);
        if (t2 == std::string::npos || n < 1 || static_cast<std::size_t>(n) > job.rows.size()) {
            if (text.rfind("clReportExport: ", 0) == 0) lastMessage = text.substr(16);
            return;
        }
        const std::size_t row = static_cast<std::size_t>(n - 1);
        if (std::atoi(text.c_str() + t1 + 1) != 0)
            result.failures.push_back(
                {files[rowFile[row]], withoutPrefix(text.substr(t2 + 1), job.rows[row].xmlFile)});
        else
            ++result.included;
        laidOut = row + 1;
        if (laidOut < job.rows.size())
            progress(JobReportProgress::Stage::LayingOut, laidOut, files[rowFile[laidOut]]);
        else
            progress(JobReportProgress::Stage::Writing, laidOut, {});
    };
    for (;;) {
        if (!stopped && aborted()) {
            ::kill(pid, SIGTERM);
            stopped = true;
        }
        pollfd fd{out, POLLIN, 0};
        if (::poll(&fd, 1, 50) < 0 && errno != EINTR) break;
        if (!fd.revents) continue;
        char buf[4096];
        const ssize_t n = ::read(out, buf, sizeof buf);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) break;
        partial.append(buf, static_cast<std::size_t>(n));
        for (auto nl = partial.find('\n'); nl != std::string::npos; nl = partial.find('\n')) {
            line(partial.substr(0, nl));
            partial.erase(0, nl + 1);
        }
    }
    ::close(out);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.aborted = stopped || (control.aborted && control.aborted());
    // The generator's word alone is not trusted: the PDF must be new, and a PDF.
    result.written = (code == 0 || code == 8) && freshPdf(pdfPath, before);
    if (!result.written) {
        result.included = 0;
        if (result.aborted)
            result.message = "Aborted; no job report was written";
        else if (!lastMessage.empty())
            result.message = "The report generator could not make " + pdfPath + ": " + lastMessage;
        else
            result.message = "The report generator could not make " + pdfPath + " (status " +
                             std::to_string(code) + ")";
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
