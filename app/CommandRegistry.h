#pragma once
// The main window's commands: for each command id, the rule that enables it, what it does and
// the prompt the status bar shows while its menu item is highlighted. The menus, accelerators
// and OnCommand of the main window go through it. Each layer registers its own commands: the
// window's in app/, the device dialogs' from execution/, so the window never names a dialog it
// does not own.

#include <functional>
#include <map>
#include <string>

namespace lumo {

class CommandRegistry {
  public:
    using Run = std::function<void()>;
    using EnableRule = std::function<bool()>;

    // Registers (or replaces) a command. No rule: always enabled. An empty prompt takes the
    // command's prompt of the menu resources.
    void add(int id, Run run, EnableRule enabled = {}, std::string prompt = {});
    void remove(int id);

    bool contains(int id) const { return commands_.count(id) != 0; }
    // Registered and allowed by its rule now. A command nobody registered is disabled.
    bool isEnabled(int id) const;
    // Runs an enabled command; false when it is unknown or disabled.
    bool run(int id) const;
    std::string prompt(int id) const;

  private:
    struct Command {
        Run run;
        EnableRule enabled;
        std::string prompt;
    };
    std::map<int, Command> commands_;
};

} // namespace lumo
