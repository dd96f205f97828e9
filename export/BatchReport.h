#pragma once
// Many PDF reports from one generator start: the report generator's batch form, run in a
// few processes at once, each fed its share of the XML/PDF pairs, reporting every report as
// it finishes and stopping (each after the report it is writing) when the caller aborts.

#include <cstddef>
#include <functional>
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

// The generator, template and schema are those in installDir. A result per job, in the jobs'
// order; false in `started` when no generator could be started.
std::vector<ReportJobResult> RunReportGeneratorBatch(const std::string& installDir,
                                                     const std::vector<ReportJob>& jobs,
                                                     const BatchReportControl& control,
                                                     bool* started = nullptr);

} // namespace lumo
