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
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace lumo {
namespace {

constexpr std::string_view kGeneratorPrefix = "clReportExport: ";

// The generator's own messages on its standard error start with its name; other lines there
// (a library's warning) say nothing about a report.
void keepGeneratorMessage(std::vector<std::string>& messages, std::string_view line) {
    if (line.starts_with(kGeneratorPrefix))
        messages.emplace_back(line.substr(kGeneratorPrefix.size()));
}

// Complete lines of a stream's bytes go to `line`; an unfinished one stays in `partial`.
template <typename Line> void splitLines(std::string& partial, Line&& line) {
    for (auto nl = partial.find('\n'); nl != std::string::npos; nl = partial.find('\n')) {
        line(partial.substr(0, nl));
        partial.erase(0, nl + 1);
    }
}

// Why a generator ended before the reports it had not made: its last message that is no
// report's own failure; empty when it gave none.
std::string lastReason(const std::vector<std::string>& messages,
                       const std::vector<std::string>& reportFailures) {
    for (auto it = messages.rbegin(); it != messages.rend(); ++it)
        if (std::find(reportFailures.begin(), reportFailures.end(), *it) == reportFailures.end())
            return *it;
    return {};
}

// A report the generator ended without making: how it ended (the exit status the automatic
// export shows for it, or the signal) and its reason, beside the PDF's name.
ReportJobResult unfinished(const std::string& pdfPath, int waitStatus, const std::string& reason) {
    ReportJobResult r;
    const std::string why = reason.empty() ? std::string() : ": " + reason;
    if (WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) != 0) {
        r.status = WEXITSTATUS(waitStatus);
        r.message = "the report generator could not make " + pdfPath + " (status " +
                    std::to_string(r.status) + ")" + why;
    } else if (WIFSIGNALED(waitStatus)) {
        r.status = -1;
        r.message = "the report generator stopped before " + pdfPath + " was made (signal " +
                    std::to_string(WTERMSIG(waitStatus)) + ")" + why;
    } else {
        r.message = "the report generator stopped before " + pdfPath + " was made" + why;
    }
    return r;
}

// One generator process: the jobs it was given (by line of its list), its pipes and what is
// still to be written to it or read from it.
struct Generator {
    pid_t pid = -1;
    int in = -1, out = -1;
    std::vector<std::size_t> jobs; // line n of its list is jobs[n - 1]
    std::string list;              // what is still to be written
    std::size_t written = 0;
    std::string partial;                  // an unfinished line of its output
    std::vector<std::string> messages;    // its own messages, from its standard error
    std::vector<std::string> jobFailures; // the messages of the reports it said failed
    bool stopped = false;
};

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Starts the generator with pipes on its standard input and output, its standard error on the
// output's pipe too: each report comes back as a line of the list's form, and a failure that
// ends it before its reports (a template it cannot read) only as a line of its own message.
// Both streams write whole lines, flushed, so they do not mix within a line.
bool start(Generator& g, const std::string& program, const std::vector<std::string>& args) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return false;
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]), ::close(in[1]);
        return false;
    }
    g.pid = spawnProgram(program, args, {in[0], out[1], out[1]});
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

struct SingleRun {
    bool started = false;
    int waitStatus = 0;
    std::vector<std::string> messages; // the generator's own, from its standard error
};

// The single form for one pair, waited for, with what it said on its standard error.
SingleRun runSingle(const std::string& program, const std::vector<std::string>& args) {
    SingleRun run;
    int err[2];
    if (::pipe2(err, O_CLOEXEC) != 0) return run;
    const pid_t pid = spawnProgram(program, args, {kStreamShared, kStreamNull, err[1]});
    ::close(err[1]);
    if (pid < 0) {
        ::close(err[0]);
        return run;
    }
    run.started = true;
    std::string partial;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(err[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        partial.append(buf, static_cast<std::size_t>(n));
        splitLines(partial, [&](const std::string& l) { keepGeneratorMessage(run.messages, l); });
    }
    keepGeneratorMessage(run.messages, partial);
    ::close(err[0]);
    while (::waitpid(pid, &run.waitStatus, 0) < 0 && errno == EINTR) {
    }
    return run;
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
        const SingleRun run =
            runSingle(program, {templatePath, schemaPath, jobs[i].xmlPath, jobs[i].pdfPath});
        const bool endedWell = WIFEXITED(run.waitStatus) && WEXITSTATUS(run.waitStatus) == 0;
        if (!run.started)
            finish(i, {false, "the report generator " + program + " cannot be started", -1});
        else if (endedWell && freshPdf(jobs[i].pdfPath, before[i]))
            finish(i, {true, {}});
        else if (endedWell)
            finish(i, {false,
                       "the report generator could not make " + jobs[i].pdfPath + " (status 0)"});
        else
            finish(i, unfinished(jobs[i].pdfPath, run.waitStatus, lastReason(run.messages, {})));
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
            finish(job, {false, "the report generator " + program + " cannot be started", -1});
    }
    if (started) *started = any;

    auto line = [&](Generator& g, const std::string& text) {
        if (text.starts_with(kGeneratorPrefix)) {
            keepGeneratorMessage(g.messages, text);
            return;
        }
        // "LINE<TAB>STATUS<TAB>MESSAGE"
        const auto t1 = text.find('\t');
        const auto t2 = t1 == std::string::npos ? t1 : text.find('\t', t1 + 1);
        if (t2 == std::string::npos) return;
        const long n = std::strtol(text.c_str(), nullptr, 10);
        if (n < 1 || static_cast<std::size_t>(n) > g.jobs.size()) return;
        const std::size_t job = g.jobs[static_cast<std::size_t>(n - 1)];
        const int status = std::atoi(text.c_str() + t1 + 1);
        const std::string message = text.substr(t2 + 1);
        if (status == 0 && freshPdf(jobs[job].pdfPath, before[job])) {
            finish(job, {true, {}});
        } else if (status == 0) {
            finish(job, {false, "the report generator did not write " + jobs[job].pdfPath});
        } else {
            g.jobFailures.push_back(message);
            finish(job, {false, message, status});
        }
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
                keepGeneratorMessage(g.messages, g.partial); // a last message without its end
                closeFd(g.out);
                closeFd(g.in);
                continue;
            }
            g.partial.append(buf, static_cast<std::size_t>(n));
            splitLines(g.partial, [&](const std::string& l) { line(g, l); });
        }
    }
    for (Generator& g : gens) {
        if (g.pid <= 0) continue;
        int status = 0;
        while (::waitpid(g.pid, &status, 0) < 0 && errno == EINTR) {
        }
        const std::string reason = lastReason(g.messages, g.jobFailures);
        for (std::size_t job : g.jobs)
            finish(job,
                   g.stopped
                       ? ReportJobResult{false, "aborted before " + jobs[job].pdfPath + " was made",
                                         -1}
                       : unfinished(jobs[job].pdfPath, status, reason));
    }
    return results;
}

} // namespace lumo
