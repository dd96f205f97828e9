#include "export/BatchExport.h"

#include "core/HeldMessages.h"
#include "core/UserInterface.h"
#include "records/luTest.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace lumo {

std::size_t BatchExportResult::count(BatchRecordResult::State state) const {
    return static_cast<std::size_t>(
        std::count_if(records.begin(), records.end(),
                      [state](const BatchRecordResult& r) { return r.state == state; }));
}

BatchRecordResult ExportBatchRecord(const BatchExportRequest& request, std::size_t index,
                                    const std::function<void(const ReportJob&)>& pdfReady) {
    BatchRecordResult r;
    const std::string& file = request.files[index];
    luTest record;
    if (!request.load || !request.load(file, record, r.loadError)) {
        r.state = BatchRecordResult::State::Unreadable;
        return r;
    }
    // The record's path made absolute, as the window's records have it: the XML names the
    // page images by it, and the report generator reads them from wherever it is started.
    std::error_code ec;
    if (const auto absolute = std::filesystem::absolute(record.filePath, ec); !ec)
        record.filePath = absolute.string();

    UserInterface& owner = request.owner ? *request.owner : consoleUserInterface();
    HeldMessages held(owner);
    AutoExportSettings settings = request.settings;
    settings.channel = request.holdMessages ? &held : &owner;
    settings.queuePdf = [&r, &pdfReady](const std::string& xml, const std::string& pdf) {
        r.pdf = ReportJob{xml, pdf};
        if (pdfReady) pdfReady(*r.pdf);
    };
    r.outputs = AutoExport(record, request.force, settings);
    r.held = held.take();
    // The images' output names their folder; the listing names the files.
    if (const ExportOutput* images = r.outputs.find(OutputKind::Images);
        images && images->written) {
        r.images.push_back(record.imagefile);
        for (int k = 0; k < std::clamp(record.numtests, 0, kMaxTests); ++k)
            r.images.push_back(record.tests[static_cast<std::size_t>(k)].szTestImageFile);
    }
    if (!r.outputs.attempted())
        r.state = BatchRecordResult::State::UpToDate;
    else if (!r.pdf)
        r.state =
            r.outputs.ok() ? BatchRecordResult::State::Exported : BatchRecordResult::State::Failed;
    return r;
}

BatchExportResult RunBatchExport(const BatchExportRequest& request,
                                 const std::function<void(const BatchExportEvent&)>& event) {
    using State = BatchRecordResult::State;
    BatchExportResult out;
    const std::size_t total = request.files.size();
    out.records.resize(total);
    auto aborted = [&] { return request.aborted && request.aborted(); };
    auto tell = [&](BatchExportEvent::Stage stage, std::size_t i, std::size_t done) {
        if (event) event({stage, i, done, total, out.records[i]});
    };

    // Each record's PDF goes to a running generator as soon as its XML is written, while the
    // record's workbook is still being made; the generators start with the first PDF. A
    // record waiting for its PDF is done when the PDF is; one whose PDF the batch never began
    // stays not started, and none of its outputs failed. A PDF that is through before its
    // record's own part waits for it, so each record is told of in that order.
    std::size_t done = 0;
    std::vector<std::size_t> jobRecord; // the record of each PDF
    std::vector<bool> recordIn(total, false);
    std::vector<std::optional<ReportJobResult>> pdfFirst(total);
    std::unique_ptr<ReportGeneratorPool> generators;
    const auto applyPdf = [&](std::size_t i, const ReportJobResult& made) {
        BatchRecordResult& r = out.records[i];
        if (made.notStarted) return;
        r.outputs.add(OutputKind::Pdf, r.pdf->pdfPath, made.made);
        if (!made.made) r.pdfFailure = made.message;
        r.state = r.outputs.ok() ? State::Exported : State::Failed;
        tell(BatchExportEvent::Stage::Pdf, i, ++done);
    };
    const auto pdfDone = [&](std::size_t job, const ReportJobResult& made) {
        const std::size_t i = jobRecord[job];
        if (recordIn[i])
            applyPdf(i, made);
        else
            pdfFirst[i] = made;
    };
    const auto addPdf = [&](std::size_t i, const ReportJob& job) {
        if (!generators) {
            BatchReportControl control;
            control.processes = std::max(1, request.generators);
            control.aborted = aborted;
            control.finished = pdfDone;
            generators = std::make_unique<ReportGeneratorPool>(request.settings.installDir,
                                                               std::move(control));
        }
        jobRecord.push_back(i);
        generators->add(job);
    };
    const auto recordDone = [&](std::size_t i) {
        recordIn[i] = true;
        if (!out.records[i].pdf) ++done;
        tell(BatchExportEvent::Stage::Record, i, done);
        if (pdfFirst[i]) applyPdf(i, *pdfFirst[i]);
    };
    // Feeds and reads the generators for up to `step`; false when there is nothing to wait
    // for there.
    const auto serveGenerators = [&](std::chrono::milliseconds step) {
        return generators && generators->round(step);
    };

    const std::size_t workers =
        std::min(total, static_cast<std::size_t>(std::max(1, request.workers)));
    if (workers <= 1) {
        for (std::size_t i = 0; i < total; ++i) {
            if (aborted()) {
                out.aborted = true;
                break;
            }
            out.records[i] =
                ExportBatchRecord(request, i, [&](const ReportJob& job) { addPdf(i, job); });
            recordDone(i);
            serveGenerators(std::chrono::milliseconds(0));
        }
    } else {
        // Each worker takes the next record until none is left or the batch is stopped; the
        // calling thread hears of each finished record, feeds the generators and polls the
        // abort meanwhile.
        std::mutex m;
        std::condition_variable changed;
        std::deque<std::size_t> finished;
        std::deque<std::pair<std::size_t, ReportJob>> pdfs; // handed by the workers
        std::size_t running = workers;
        std::atomic<std::size_t> next{0};
        std::atomic<bool> stop{false};
        std::vector<std::thread> pool;
        for (std::size_t w = 0; w < workers; ++w)
            pool.emplace_back([&] {
                for (std::size_t i; !stop && (i = next++) < total;) {
                    BatchRecordResult r = ExportBatchRecord(request, i, [&](const ReportJob& job) {
                        const std::lock_guard lock(m);
                        pdfs.emplace_back(i, job);
                        changed.notify_one();
                    });
                    const std::lock_guard lock(m);
                    out.records[i] = std::move(r);
                    finished.push_back(i);
                    changed.notify_one();
                }
                const std::lock_guard lock(m);
                --running;
                changed.notify_one();
            });
        std::unique_lock lock(m);
        while (running > 0 || !finished.empty() || !pdfs.empty()) {
            while (!pdfs.empty()) {
                auto [i, job] = std::move(pdfs.front());
                pdfs.pop_front();
                lock.unlock();
                addPdf(i, job);
                lock.lock();
            }
            while (!finished.empty()) {
                const std::size_t i = finished.front();
                finished.pop_front();
                lock.unlock();
                recordDone(i);
                lock.lock();
            }
            if (!stop && aborted()) {
                stop = true;
                out.aborted = true;
            }
            if (running == 0 && finished.empty() && pdfs.empty()) break;
            lock.unlock();
            const bool served = serveGenerators(std::chrono::milliseconds(10));
            lock.lock();
            if (!served && finished.empty() && pdfs.empty() && running > 0)
                changed.wait_for(lock, std::chrono::milliseconds(50));
        }
        lock.unlock();
        for (std::thread& t : pool)
            t.join();
    }

    if (generators) {
        generators->finish();
        while (serveGenerators(std::chrono::milliseconds(20))) {
        }
        out.generatorStarted = generators->started();
    }
    for (BatchRecordResult& r : out.records)
        if (r.pdf && r.state == State::NotStarted && !r.outputs.ok()) r.state = State::Failed;
    if (aborted()) out.aborted = true;
    return out;
}

} // namespace lumo
