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

// A name holding a tab or a line break cannot go on the list: that report goes to the single
// form, which takes the names as arguments.
bool needsSingleForm(const ReportJob& job) {
    return (job.xmlPath + job.pdfPath).find_first_of("\t\r\n") != std::string::npos;
}

// Reports handed to one generator at a time: one it is making and one waiting in its pipe.
constexpr std::size_t kReportsHandedAtOnce = 2;

} // namespace

// One generator process of the batch form: the reports it was handed, in the order of its
// list, and what it said.
struct ReportGeneratorPool::Generator {
    ChildProcess child;
    std::vector<std::size_t> fed;         // line n of its list is fed[n - 1]
    std::size_t answered = 0;             // lines it gave a report line for (in order)
    std::vector<std::string> messages;    // its own messages
    std::vector<std::string> jobFailures; // the messages of the reports it said failed
    bool ended = false;
    std::size_t open() const { return fed.size() - answered; }
};

// A report made by the single form (its names cannot go on a list).
struct ReportGeneratorPool::Single {
    ChildProcess child;
    std::size_t job = 0;
    std::vector<std::string> messages;
    bool ended = false;
};

ReportGeneratorPool::ReportGeneratorPool(const std::string& installDir, BatchReportControl control)
    : program_(reportGeneratorPath(installDir)),
      templatePath_(joinPath(installDir, kReportTemplateName)),
      schemaPath_(joinPath(installDir, kReportSchemaName)), control_(std::move(control)),
      wait_([this] {
          ChildWait how;
          how.aborted = control_.aborted;
          return how;
      }()) {}

ReportGeneratorPool::~ReportGeneratorPool() = default;

std::size_t ReportGeneratorPool::add(const ReportJob& job) {
    const std::size_t n = jobs_.size();
    jobs_.push_back(job);
    // A made report is one the generator said it made, written by this run, and a PDF: a
    // generator that ends well without writing leaves the old file, which is no report.
    before_.push_back(stampOf(job.pdfPath));
    results_.emplace_back();
    reported_.push_back(false);
    waiting_.push_back(n);
    dispatch();
    return n;
}

void ReportGeneratorPool::finish() {
    finishing_ = true;
    dispatch();
}

void ReportGeneratorPool::finishJob(std::size_t job, ReportJobResult r) {
    if (reported_[job]) return;
    reported_[job] = true;
    results_[job] = std::move(r);
    if (control_.finished) control_.finished(job, results_[job]);
}

std::size_t ReportGeneratorPool::slotsLeft() const {
    const std::size_t slots = static_cast<std::size_t>(std::max(control_.processes, 1));
    std::size_t running = 0;
    for (const auto& g : generators_)
        running += !g->ended;
    return slots > deadSlots_ + running ? slots - deadSlots_ - running : 0;
}

bool ReportGeneratorPool::startGenerator() {
    auto gp = std::make_unique<Generator>();
    Generator& g = *gp;
    // Each report comes back as a line of the list's form on its standard output; a failure
    // that ends it before its reports (a template it cannot read) only as one of its messages
    // on its standard error. Both write whole lines, flushed, so they do not mix within a line.
    g.child.onLine = [this, &g](const std::string& text) {
        if (auto m = generatorMessage(text)) {
            g.messages.push_back(std::move(*m));
            return;
        }
        const auto line = parseGeneratorLine(text);
        if (!line || line->number > g.fed.size()) return;
        g.answered = std::max(g.answered, line->number);
        const std::size_t job = g.fed[line->number - 1];
        if (line->status == 0 && freshPdf(jobs_[job].pdfPath, before_[job])) {
            finishJob(job, {true, {}});
        } else if (line->status == 0) {
            finishJob(job, {false, "the report generator did not write " + jobs_[job].pdfPath});
        } else {
            g.jobFailures.push_back(line->message);
            finishJob(job, {false, line->message, line->status});
        }
    };
    ChildProcess::Setup setup;
    setup.program = program_;
    setup.args = {templatePath_, schemaPath_, "--batch", "-"};
    setup.keepInputOpen = true;
    setup.captureOutput = true;
    if (!g.child.start(setup)) {
        // Not there or not runnable: no other start would do better.
        startFailed_ = true;
        deadSlots_ = static_cast<std::size_t>(std::max(control_.processes, 1));
        lastFailure_ = [program = program_](const std::string&) {
            return ReportJobResult{false, "the report generator " + program + " cannot be started",
                                   -1};
        };
        return false;
    }
    anyStarted_ = true;
    generators_.push_back(std::move(gp));
    return true;
}

void ReportGeneratorPool::startSingle(std::size_t job) {
    auto sp = std::make_unique<Single>();
    Single& s = *sp;
    s.job = job;
    s.child.onLine = [&s](const std::string& l) {
        if (auto m = generatorMessage(l)) s.messages.push_back(std::move(*m));
    };
    if (!s.child.start({program_,
                        {templatePath_, schemaPath_, jobs_[job].xmlPath, jobs_[job].pdfPath},
                        std::nullopt,
                        true})) {
        finishJob(job, {false, "the report generator " + program_ + " cannot be started", -1});
        return;
    }
    anyStarted_ = true;
    singles_.push_back(std::move(sp));
}

void ReportGeneratorPool::failWaiting() {
    while (!waiting_.empty()) {
        const std::size_t job = waiting_.front();
        waiting_.pop_front();
        finishJob(job, lastFailure_ ? lastFailure_(jobs_[job].pdfPath)
                                    : unfinished(jobs_[job].pdfPath, {}, {}));
    }
}

void ReportGeneratorPool::dispatch() {
    if (wait_.aborted()) {
        for (const std::size_t job : waiting_)
            finishJob(job, notBegun(jobs_[job].pdfPath));
        waiting_.clear();
        return;
    }
    while (!waiting_.empty()) {
        const std::size_t job = waiting_.front();
        if (needsSingleForm(jobs_[job])) {
            waiting_.pop_front();
            startSingle(job);
            continue;
        }
        // The generator with the least to do; a new one rather than a second report for a
        // busy one, while the batch may start more.
        Generator* best = nullptr;
        for (const auto& g : generators_)
            if (!g->ended && g->child.acceptsInput() && g->open() < kReportsHandedAtOnce &&
                (!best || g->open() < best->open()))
                best = g.get();
        if ((!best || best->open() > 0) && slotsLeft() > 0 && startGenerator())
            best = generators_.back().get();
        if (!best) break;
        const ReportJob& j = jobs_[job];
        if (!best->child.send(j.xmlPath + "\t" + j.pdfPath + "\n")) continue; // it has ended
        best->fed.push_back(job);
        waiting_.pop_front();
    }
    const bool anyRunning = std::any_of(generators_.begin(), generators_.end(),
                                        [](const auto& g) { return !g->ended; });
    if (!waiting_.empty() && !anyRunning && slotsLeft() == 0) failWaiting();
    if (finishing_ && waiting_.empty())
        for (const auto& g : generators_)
            if (!g->ended) g->child.endInput();
}

void ReportGeneratorPool::generatorEnded(Generator& g) {
    g.ended = true;
    const ChildExit& how = g.child.exit();
    if (g.open() == 0) return;
    const std::string reason = lastReason(g.messages, g.jobFailures);
    const std::size_t current = g.fed[g.answered];
    // One killed mid-write leaves its temporary beside the PDF it was making.
    if (how.kind == ChildExit::Kind::Signalled) removeLeftTemporaries(jobs_[current].pdfPath);
    if (how.stopped) {
        // A stopped generator finishes the report it is writing and begins no other.
        for (std::size_t k = g.answered; k < g.fed.size(); ++k)
            finishJob(g.fed[k], notBegun(jobs_[g.fed[k]].pdfPath));
        return;
    }
    // The report it was making when it ended fails; those only waiting in its pipe go to
    // another generator, first in line.
    finishJob(current, unfinished(jobs_[current].pdfPath, how, reason));
    waiting_.insert(waiting_.begin(), g.fed.begin() + static_cast<std::ptrdiff_t>(g.answered) + 1,
                    g.fed.end());
    if (g.answered == 0) {
        ++deadSlots_;
        lastFailure_ = [how, reason](const std::string& pdf) {
            return unfinished(pdf, how, reason);
        };
    }
}

void ReportGeneratorPool::singleEnded(Single& s) {
    s.ended = true;
    const ChildExit& how = s.child.exit();
    const std::string& pdf = jobs_[s.job].pdfPath;
    if (how.kind == ChildExit::Kind::Signalled) removeLeftTemporaries(pdf);
    if (how.exited(0) && freshPdf(pdf, before_[s.job]))
        finishJob(s.job, {true, {}});
    else if (how.exited(0))
        finishJob(s.job, {false, "the report generator could not make " + pdf + " (status 0)"});
    else if (how.stopped)
        finishJob(s.job, notBegun(pdf));
    else
        finishJob(s.job, unfinished(pdf, how, lastReason(s.messages, {})));
}

bool ReportGeneratorPool::round(std::chrono::milliseconds step) {
    dispatch();
    std::vector<ChildProcess*> children;
    for (const auto& g : generators_)
        if (!g->ended) children.push_back(&g->child);
    for (const auto& s : singles_)
        if (!s->ended) children.push_back(&s->child);
    wait_.round(children, step);
    for (const auto& g : generators_)
        if (!g->ended && !g->child.running()) generatorEnded(*g);
    for (const auto& s : singles_)
        if (!s->ended && !s->child.running()) singleEnded(*s);
    dispatch();
    const bool anyRunning =
        std::any_of(generators_.begin(), generators_.end(),
                    [](const auto& g) { return !g->ended; }) ||
        std::any_of(singles_.begin(), singles_.end(), [](const auto& s) { return !s->ended; });
    return anyRunning || !waiting_.empty() ||
           std::find(reported_.begin(), reported_.end(), false) != reported_.end();
}

std::vector<ReportJobResult> RunReportGeneratorBatch(const std::string& installDir,
                                                     const std::vector<ReportJob>& jobs,
                                                     const BatchReportControl& control,
                                                     bool* started) {
    ReportGeneratorPool pool(installDir, control);
    for (const ReportJob& j : jobs)
        pool.add(j);
    pool.finish();
    while (pool.round(std::chrono::milliseconds(20))) {
    }
    if (started) *started = pool.started();
    return pool.results();
}

} // namespace lumo
