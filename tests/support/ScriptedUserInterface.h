#pragma once
// A user interface for tests: records every message with its caption, answers questions and
// folder browsers from a script, counts pumps. Hand it to what is tested as its channel; it is
// also installed for its lifetime, for the window's own code in app/ that still reaches ui().

#include "core/UserInterface.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace lumo::test {

class ScriptedUserInterface : public UserInterface {
  public:
    struct Message {
        std::string caption, text;
        bool operator==(const Message&) const = default;
    };

    ScriptedUserInterface() : previous_(setUserInterface(this)) {}
    ~ScriptedUserInterface() override { setUserInterface(previous_); }
    ScriptedUserInterface(const ScriptedUserInterface&) = delete;
    ScriptedUserInterface& operator=(const ScriptedUserInterface&) = delete;

    void ShowCaptioned(const std::string& caption, const std::string& text) override {
        messages.push_back({caption, text});
    }
    Answer AskYesNo(const std::string& caption, const std::string& text) override {
        return nextAnswer(caption, text, Answer::No);
    }
    Answer AskYesNoCancel(const std::string& caption, const std::string& text) override {
        return nextAnswer(caption, text, Answer::Cancel);
    }
    std::optional<std::string> BrowseForFolder(const std::string& title,
                                               const std::string& start) override {
        browses.push_back({title, start});
        if (folders.empty()) return std::nullopt;
        auto f = folders.front();
        folders.pop_front();
        return f;
    }
    void RunWithWaitDialog(const std::string& caption, const std::string& text,
                           const std::function<void()>& work) override {
        waitDialogs.push_back({caption, text});
        work();
    }
    std::string MainCaption() override { return caption; }
    void SetMainCaption(const std::string& c) override { caption = c; }
    void PumpMessages(int) override {
        ++pumps;
        if (onPump) onPump();
    }

    std::vector<Message> messages;
    std::vector<Message> questions;                 // every question asked
    std::deque<Answer> answers;                     // planned answers, in order
    std::vector<Message> browses;                   // {title, start folder}
    std::deque<std::optional<std::string>> folders; // planned browser results
    std::vector<Message> waitDialogs;               // {caption, text} of each please-wait box
    std::string caption = "LUMO";
    int pumps = 0;
    std::function<void()> onPump;     // runs inside each pump, e.g. to press Abort
    std::function<void()> onQuestion; // runs as each question is asked, to look at the screen

  private:
    Answer nextAnswer(const std::string& caption, const std::string& text, Answer fallback) {
        questions.push_back({caption, text});
        if (onQuestion) onQuestion();
        if (answers.empty()) return fallback;
        const Answer a = answers.front();
        answers.pop_front();
        return a;
    }
    UserInterface* previous_;
};

} // namespace lumo::test
