// lumo-cli plan make: a plan file from JSON with the keys plan show --json prints.

#include "core/CFormat.h"
#include "records/PlanJson.h"
#include "records/luTestPlan.h"
#include "tools/lumo-cli/CommandSet.h"

#include <cerrno>
#include <ostream>

namespace lumo::cli {
namespace {

struct PlanMakeOptions {
    std::string file, out;
};

ExitStatus runPlanMake(const PlanMakeOptions& o, Io& io) {
    std::string text;
    if (!readInput(o.file, io, text)) return ExitStatus::BadInput;
    const std::string name = inputName(o.file);
    luTestPlan plan;
    std::string error;
    if (!planFromJson(text, plan, error)) {
        io.err << "lumo-cli: " << name << ": " << error << "\n";
        return ExitStatus::BadInput;
    }
    if (refuseOwnInput(io, o.file, o.out)) return ExitStatus::BadInput;
    // The write is atomic: a failed one leaves the file that was there. It returns on the call
    // that failed, whose errno its clean-up leaves alone.
    errno = 0;
    if (!plan.save(o.out)) {
        reportWriteFailure(io, o.out, errno);
        return ExitStatus::Failed;
    }
    io.out << o.out << cformat(": %d planned test%s\n", plan.nTests, plan.nTests == 1 ? "" : "s");
    return ExitStatus::Done;
}

} // namespace

void addPlanMakeCommand(CommandSet& commands) {
    CommandSet plan = commands.group("plan", "test plan files");
    auto& o = plan.keep<PlanMakeOptions>();
    CLI::App& make = plan.add("make", "a plan file from the JSON that plan show --json prints",
                              [&o](Io& io) { return runPlanMake(o, io); });
    addFileArgument(make, "JSON", o.file,
                    "the plan as JSON: the keys of plan show --json; a row may give \"tap\" "
                    "instead of \"nTapConnection\", missing keys take a new plan's values; - "
                    "reads standard input");
    addOutput(make, o.out, "the plan file to write")->required();
}

} // namespace lumo::cli
