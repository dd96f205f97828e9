/*
 * Holds the commands in a map keyed by id. run() asks isEnabled() first, and that calls the stored
 * rule afresh, so menu state and execution follow one test.
 */
#include "app/CommandRegistry.h"

#include "app/MenuResources.h"

namespace lumo {

void CommandRegistry::add(int id, Run run, EnableRule enabled, std::string prompt) {
    if (prompt.empty()) prompt = commandPrompt(id);
    commands_[id] = {std::move(run), std::move(enabled), std::move(prompt)};
}

void CommandRegistry::remove(int id) {
    commands_.erase(id);
}

bool CommandRegistry::isEnabled(int id) const {
    const auto it = commands_.find(id);
    // An id registered with an empty function counts as disabled too, since calling an empty
    // std::function throws.
    if (it == commands_.end() || !it->second.run) return false;
    return !it->second.enabled || it->second.enabled();
}

bool CommandRegistry::run(int id) const {
    if (!isEnabled(id)) return false;
    // A copy: the command may replace its own registration while it runs.
    const Run run = commands_.at(id).run;
    run();
    return true;
}

std::string CommandRegistry::prompt(int id) const {
    const auto it = commands_.find(id);
    return it == commands_.end() ? commandPrompt(id) : it->second.prompt;
}

} // namespace lumo
