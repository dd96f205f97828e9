#pragma once
// Many PDF reports from one generator start: the report generator's batch form, run in a
// few processes at once, each fed XML/PDF pairs as they come in (a report can be asked for
// while others are being made), reporting every report as it finishes and stopping (each
// after the report it is writing) when the caller aborts.

#include "export/ChildProcess.h"
#include "export/FreshPdf.h"

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lumo {

struct ReportJob {
    std::string xmlPath, pdfPath;
};

struct ReportJobResult {
    bool made = false;
    std::string message; // why it was not made, with the generator's own reason where it gave one
    // The generator's status for the report: the one it gave for the report, or its exit
    // status when it ended before it; -1 when it could not start or ended by a signal.
    int status = 0;
    // The batch was aborted before the report was begun: it was not made, and did not fail.
    bool notStarted = false;
};

struct BatchReportControl {
    int processes = 1; // generators at once (at least one, never more than the jobs)
    std::function<void(std::size_t job, const ReportJobResult&)> finished;
    std::function<bool()> aborted; // polled; true stops the batch
};

// The generators of one batch, fed a report at a time: add() hands a report to the generator
// with the least to do (starting one while fewer than `processes` run), each generator holding
// at most two, so none sits idle between reports and none is given more than it can soon
// make. A generator that ends before the reports it was handed fails the one it was making,
// with how it ended and its last reason; the others go to another generator. One that ended
// without making any report (a template it cannot read) is not started again: when none is
// left, every report still waiting fails with its reason. Everything runs on the caller's
// thread, in add() and round().
class ReportGeneratorPool {
  public:
    ReportGeneratorPool(const std::string& installDir, BatchReportControl control);
    ~ReportGeneratorPool(); // a generator still running is killed and waited for
    ReportGeneratorPool(const ReportGeneratorPool&) = delete;
    ReportGeneratorPool& operator=(const ReportGeneratorPool&) = delete;

    // Its number, from 0, for `finished`. A report added after the abort is not begun.
    std::size_t add(const ReportJob& job);
    // No more reports: each generator's input is closed once it has been handed its last.
    void finish();
    // One round of the generators' work (feeding, reading, starting, reaping), waiting up to
    // `step` for one of them; false once every report has its result and no generator runs.
    bool round(std::chrono::milliseconds step);

    const std::vector<ReportJobResult>& results() const { return results_; }
    // False when reports were handed and no generator could be started.
    bool started() const { return anyStarted_ || !startFailed_; }

  private:
    struct Generator;
    struct Single;
    void dispatch();
    bool startGenerator();
    void startSingle(std::size_t job);
    void generatorEnded(Generator& g);
    void singleEnded(Single& s);
    void finishJob(std::size_t job, ReportJobResult r);
    void failWaiting();
    std::size_t slotsLeft() const;

    std::string program_, templatePath_, schemaPath_;
    BatchReportControl control_;
    ChildWaitLoop wait_;
    std::vector<ReportJob> jobs_;
    std::vector<FileStamp> before_;
    std::vector<ReportJobResult> results_;
    std::vector<bool> reported_;
    std::deque<std::size_t> waiting_; // handed to no generator yet
    std::vector<std::unique_ptr<Generator>> generators_;
    std::vector<std::unique_ptr<Single>> singles_;
    std::size_t deadSlots_ = 0; // generators that ended without making a report
    bool finishing_ = false, anyStarted_ = false, startFailed_ = false;
    // How the reports still waiting fail when no generator is left, by their PDF.
    std::function<ReportJobResult(const std::string& pdfPath)> lastFailure_;
};

// The whole batch at once: the jobs added, finished, and waited for. The generator, template
// and schema are those in installDir. A result per job, in the jobs' order; false in `started`
// when no generator could be started.
std::vector<ReportJobResult> RunReportGeneratorBatch(const std::string& installDir,
                                                     const std::vector<ReportJob>& jobs,
                                                     const BatchReportControl& control,
                                                     bool* started = nullptr);

} // namespace lumo
