#include "export/BatchReport.h"

#include "core/AtomicFile.h"
#include "core/PathJoin.h"
#include "export/AutoExport.h"
#include "export/FreshPdf.h"
#include "export/SpawnProgram.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lumo {
namespace {

// One generator process: the jobs it was given (by line of its list), its pipes and what is
// still to be written to it or read from it.
struct Generator {
    pid_t pid = -1;
    int in = -1, out = -1;
    std::vector<std::size_t> jobs; // line n of its list is jobs[n - 1]
    std::string list;              // what is still to be written
    std::size_t written = 0;
    std::string partial; // an unfinished line of its output
    bool stopped = false;
};

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Starts the generator with pipes on its standard input and output; its standard error goes
// to /dev/null (every failure comes back on the output, with its message).
bool start(Generator& g, const std::string& program, const std::vector<std::string>& args) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return false;
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]), ::close(in[1]);
        return false;
    }
    g.pid = spawnProgram(program, args, {in[0], out[1], kStreamNull});
    ::close(in[0]);
    ::close(out[1]);
    if (g.pid < 0) {
        ::close(in[1]);
        ::close(out[0]);
        return false;
    }
    g.in = in[1];
    g.out = out[0];
    ::fcntl(g.in, F_SETFL, O_NONBLOCK);
    return true;
}

// The single form for one pair, waited for: its exit status, -1 when it cannot start.
int runSingle(const std::string& program, const std::vector<std::string>& args) {
    const pid_t pid = spawnProgram(program, args);
    if (pid < 0) return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

std::vector<ReportJobResult> RunReportGeneratorBatch(const std::string& installDir,
                                                     const std::vector<ReportJob>& jobs,
                                                     const BatchReportControl& control,
                                                     bool* started) {
    std::vector<ReportJobResult> results(jobs.size());
    std::vector<bool> reported(jobs.size(), false);
    // A made report is one the generator said it made, written by this run, and a PDF: a
    // generator that ends well without writing leaves the old file, which is no report.
    std::vector<FileStamp> before;
    before.reserve(jobs.size());
    for (const ReportJob& j : jobs)
        before.push_back(stampOf(j.pdfPath));
    if (started) *started = true;
    auto finish = [&](std::size_t job, ReportJobResult r) {
        if (reported[job]) return;
        reported[job] = true;
        results[job] = std::move(r);
        if (control.finished) control.finished(job, results[job]);
    };

    const std::string program = reportGeneratorPath(installDir);
    const std::string templatePath = joinPath(installDir, kReportTemplateName),
                      schemaPath = joinPath(installDir, kReportSchemaName);
    // The list is one XML<TAB>PDF pair a line: a name holding either goes to the single form,
    // which takes the names as arguments.
    std::vector<std::size_t> runnable;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const std::string both = jobs[i].xmlPath + jobs[i].pdfPath;
        if (both.find_first_of("\t\r\n") == std::string::npos) {
            runnable.push_back(i);
            continue;
        }
        if (control.aborted && control.aborted()) continue;
        const int status =
            runSingle(program, {templatePath, schemaPath, jobs[i].xmlPath, jobs[i].pdfPath});
        if (status == 0 && freshPdf(jobs[i].pdfPath, before[i]))
            finish(i, {true, {}});
        else if (status < 0)
            finish(i, {false, "the report generator " + program + " cannot be started"});
        else
            finish(i, {false, "the report generator could not make " + jobs[i].pdfPath +
                                  " (status " + std::to_string(status) + ")"});
    }
    if (runnable.empty()) {
        for (std::size_t i = 0; i < jobs.size(); ++i)
            finish(i, {false, "aborted before " + jobs[i].pdfPath + " was made"});
        return results;
    }

    const std::size_t count = std::clamp<std::size_t>(
        static_cast<std::size_t>(std::max(control.processes, 1)), 1, runnable.size());
    std::vector<Generator> gens(count);
    // Every generator gets every count-th job, so all of them finish at about the same time.
    for (std::size_t k = 0; k < runnable.size(); ++k) {
        Generator& g = gens[k % count];
        const ReportJob& j = jobs[runnable[k]];
        g.jobs.push_back(runnable[k]);
        g.list += j.xmlPath + "\t" + j.pdfPath + "\n";
    }
    const std::vector<std::string> args = {templatePath, schemaPath, "--batch", "-"};
    bool any = false;
    for (Generator& g : gens) {
        if (start(g, program, args)) {
            any = true;
            continue;
        }
        for (std::size_t job : g.jobs)
            finish(job, {false, "the report generator " + program + " cannot be started"});
    }
    if (started) *started = any;

    auto line = [&](Generator& g, const std::string& text) {
        // "LINE<TAB>STATUS<TAB>MESSAGE"
        const auto t1 = text.find('\t');
        const auto t2 = t1 == std::string::npos ? t1 : text.find('\t', t1 + 1);
        if (t2 == std::string::npos) return;
        const long n = std::strtol(text.c_str(), nullptr, 10);
        if (n < 1 || static_cast<std::size_t>(n) > g.jobs.size()) return;
        const std::size_t job = g.jobs[static_cast<std::size_t>(n - 1)];
        const int status = std::atoi(text.c_str() + t1 + 1);
        const std::string message = text.substr(t2 + 1);
        if (status == 0 && freshPdf(jobs[job].pdfPath, before[job]))
            finish(job, {true, {}});
        else if (status == 0)
            finish(job, {false, "the report generator did not write " + jobs[job].pdfPath});
        else
            finish(job, {false, message});
    };

    for (;;) {
        if (control.aborted && control.aborted())
            for (Generator& g : gens)
                if (g.pid > 0 && !g.stopped) {
                    ::kill(g.pid, SIGTERM);
                    g.stopped = true;
                    closeFd(g.in);
                }
        std::vector<pollfd> fds;
        std::vector<std::pair<Generator*, bool>> owners; // generator, is its input
        for (Generator& g : gens) {
            if (g.in >= 0) {
                fds.push_back({g.in, POLLOUT, 0});
                owners.push_back({&g, true});
            }
            if (g.out >= 0) {
                fds.push_back({g.out, POLLIN, 0});
                owners.push_back({&g, false});
            }
        }
        if (fds.empty()) break;
        if (::poll(fds.data(), fds.size(), 50) < 0 && errno != EINTR) break;
        for (std::size_t i = 0; i < fds.size(); ++i) {
            Generator& g = *owners[i].first;
            if (!fds[i].revents) continue;
            if (owners[i].second) {
                const ssize_t n =
                    ::write(g.in, g.list.data() + g.written, g.list.size() - g.written);
                if (n > 0) g.written += static_cast<std::size_t>(n);
                if ((n < 0 && errno != EAGAIN && errno != EINTR) || g.written == g.list.size())
                    closeFd(g.in);
                continue;
            }
            char buf[4096];
            const ssize_t n = ::read(g.out, buf, sizeof buf);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (n <= 0) {
                closeFd(g.out);
                closeFd(g.in);
                continue;
            }
            g.partial.append(buf, static_cast<std::size_t>(n));
            for (auto nl = g.partial.find('\n'); nl != std::string::npos;
                 nl = g.partial.find('\n')) {
                line(g, g.partial.substr(0, nl));
                g.partial.erase(0, nl + 1);
            }
        }
    }
    for (Generator& g : gens) {
        if (g.pid <= 0) continue;
        int status = 0;
        while (::waitpid(g.pid, &status, 0) < 0 && errno == EINTR) {
        }
        for (std::size_t job : g.jobs)
            finish(job, {false, g.stopped ? "aborted before " + jobs[job].pdfPath + " was made"
                                          : "the report generator stopped before " +
                                                jobs[job].pdfPath + " was made"});
    }
    return results;
}

} // namespace lumo
