#include "export/BatchReport.h"

#include "core/AtomicFile.h"
#include "core/PathJoin.h"
#include "export/ChildProcess.h"
#include "export/FreshPdf.h"
#include "export/ReportGenerator.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace lumo {
namespace {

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
ReportJobResult unfinished(const std::string& pdfPath, const ChildExit& how,
                           const std::string& reason) {
    ReportJobResult r;
    const std::string why = reason.empty() ? std::string() : ": " + reason;
    if (how.kind == ChildExit::Kind::Exited && how.code != 0) {
        r.status = how.code;
        r.message = "the report generator could not make " + pdfPath + " (status " +
                    std::to_string(r.status) + ")" + why;
    } else if (how.kind == ChildExit::Kind::Signalled) {
        r.status = -1;
        r.message = "the report generator stopped before " + pdfPath + " was made (" +
                    how.describe() + ")" + why;
    } else {
        r.message = "the report generator stopped before " + pdfPath + " was made" + why;
    }
    return r;
}

ReportJobResult notBegun(const std::string& pdfPath) {
    ReportJobResult r{false, "aborted before " + pdfPath + " was made", -1};
    r.notStarted = true;
    return r;
}

// One generator process: the jobs it was given (by line of its list) and what it said.
struct Generator {
    ChildProcess child;
    std::vector<std::size_t> jobs;        // line n of its list is jobs[n - 1]
    std::string list;                     // one XML<TAB>PDF pair a line
    std::vector<std::string> messages;    // its own messages
    std::vector<std::string> jobFailures; // the messages of the reports it said failed
};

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
    auto aborted = [&] { return control.aborted && control.aborted(); };
    ChildWait wait;
    wait.aborted = aborted;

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
        if (aborted()) continue;
        ChildProcess single;
        std::vector<std::string> messages;
        single.onLine = [&](const std::string& l) {
            if (auto m = generatorMessage(l)) messages.push_back(std::move(*m));
        };
        if (!single.start({program,
                           {templatePath, schemaPath, jobs[i].xmlPath, jobs[i].pdfPath},
                           std::nullopt,
                           true})) {
            finish(i, {false, "the report generator " + program + " cannot be started", -1});
            continue;
        }
        const ChildExit& how = single.wait(wait);
        if (how.kind == ChildExit::Kind::Signalled) removeLeftTemporaries(jobs[i].pdfPath);
        if (how.exited(0) && freshPdf(jobs[i].pdfPath, before[i]))
            finish(i, {true, {}});
        else if (how.exited(0))
            finish(i, {false,
                       "the report generator could not make " + jobs[i].pdfPath + " (status 0)"});
        else if (how.stopped)
            finish(i, notBegun(jobs[i].pdfPath));
        else
            finish(i, unfinished(jobs[i].pdfPath, how, lastReason(messages, {})));
    }
    if (runnable.empty()) {
        for (std::size_t i = 0; i < jobs.size(); ++i)
            finish(i, notBegun(jobs[i].pdfPath));
        return results;
    }

    const std::size_t count = std::clamp<std::size_t>(
        static_cast<std::size_t>(std::max(control.processes, 1)), 1, runnable.size());
    std::vector<std::unique_ptr<Generator>> gens;
    for (std::size_t k = 0; k < count; ++k)
        gens.push_back(std::make_unique<Generator>());
    // Every generator gets every count-th job, so all of them finish at about the same time.
    for (std::size_t k = 0; k < runnable.size(); ++k) {
        Generator& g = *gens[k % count];
        const ReportJob& j = jobs[runnable[k]];
        g.jobs.push_back(runnable[k]);
        g.list += j.xmlPath + "\t" + j.pdfPath + "\n";
    }
    std::vector<ChildProcess*> running;
    for (auto& gp : gens) {
        Generator& g = *gp;
        // Each report comes back as a line of the list's form on its standard output; a
        // failure that ends it before its reports (a template it cannot read) only as one of
        // its messages on its standard error. Both write whole lines, flushed, so they do not
        // mix within a line.
        g.child.onLine = [&](const std::string& text) {
            if (auto m = generatorMessage(text)) {
                g.messages.push_back(std::move(*m));
                return;
            }
            const auto line = parseGeneratorLine(text);
            if (!line || line->number > g.jobs.size()) return;
            const std::size_t job = g.jobs[line->number - 1];
            if (line->status == 0 && freshPdf(jobs[job].pdfPath, before[job])) {
                finish(job, {true, {}});
            } else if (line->status == 0) {
                finish(job, {false, "the report generator did not write " + jobs[job].pdfPath});
            } else {
                g.jobFailures.push_back(line->message);
                finish(job, {false, line->message, line->status});
            }
        };
        if (g.child.start({program, {templatePath, schemaPath, "--batch", "-"}, g.list, true})) {
            running.push_back(&g.child);
            continue;
        }
        for (std::size_t job : g.jobs)
            finish(job, {false, "the report generator " + program + " cannot be started", -1});
    }
    if (started) *started = !running.empty();
    ChildProcess::waitAll(running, wait);
    for (auto& gp : gens) {
        const Generator& g = *gp;
        const ChildExit& how = g.child.exit();
        if (how.kind == ChildExit::Kind::NotStarted) continue;
        const std::string reason = lastReason(g.messages, g.jobFailures);
        for (std::size_t job : g.jobs) {
            // A stopped generator finishes the report it is writing and begins no other.
            if (how.stopped)
                finish(job, notBegun(jobs[job].pdfPath));
            else
                finish(job, unfinished(jobs[job].pdfPath, how, reason));
            // One killed mid-write leaves its temporary beside the PDF.
            if (how.kind == ChildExit::Kind::Signalled) removeLeftTemporaries(jobs[job].pdfPath);
        }
    }
    return results;
}

} // namespace lumo
