#pragma once
// Waiting on the window's thread for one answer of the record library's thread, for a batch
// command that needs it before it starts (the chosen records' ratings, their edits).

#include "app/AppLibrary.h"

#include <QElapsedTimer>
#include <QThread>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace lumo {

// Asks the library (ask queues the question, handing it the answer to call) and waits for the
// answer while aborted() (which keeps the window's events going) says no, and no longer than
// the library's statement deadline and the time it is given to say it is not answering.
// error: why there is no answer (empty when the answer came, or when aborted); the result is
// then T's empty value.
template <class T>
T waitForLibrary(
    AppLibrary& library,
    const std::function<void(std::function<void(std::optional<T>, const std::string&)>)>& ask,
    const std::function<bool()>& aborted, std::string& error) {
    // The answer may come after the wait is given up (Abort, a library not answering), so it
    // lands in a state both sides keep.
    struct Answer {
        bool in = false;
        T value{};
        std::string error;
    };
    auto answer = std::make_shared<Answer>();
    ask([answer](std::optional<T> value, const std::string& why) {
        if (value)
            answer->value = std::move(*value);
        else
            answer->error = why.empty() ? "the record library did not answer" : why;
        answer->in = true;
    });
    // The library's own deadline ends a statement that gets no answer; the window gives it
    // the time it takes to say so on top.
    const auto limit =
        (library.location() ? library.location()->statementTimeout : std::chrono::milliseconds(0)) +
        library.notAnsweringAfter();
    QElapsedTimer waited;
    waited.start();
    bool stopped = false;
    while (!answer->in && !(stopped = aborted()) && waited.elapsed() < limit.count())
        QThread::msleep(20);
    error.clear();
    if (answer->in)
        error = answer->error;
    else if (!stopped)
        error = "the record library " + library.name() + " is not answering";
    return answer->value;
}

} // namespace lumo
