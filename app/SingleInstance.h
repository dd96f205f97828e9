#pragma once
// One window per user: the first lumo listens on a local socket in the user's runtime folder;
// a later `lumo FILE` hands FILE to it (an empty name asks it to raise its window) and exits.
// The request is "file N" and a line end followed by the N bytes of the path as given (a name
// may hold a line end or end in a blank), or the line "raise"; the running window answers
// "ok" once it has taken the request, before it opens the file (the open may ask the user
// questions). The line "open PATH" of earlier versions is still taken.

#include <QObject>
#include <QString>

#include <functional>
#include <string>

class QLocalServer;

namespace lumo {

class COdoApp;

// A file handed over by a later start, opened as the command line would: the window comes to
// the front; a file with an opener (.plan) goes to it, a record through the document's open,
// after the questions about a changed record and a temporary record not yet saved (staying
// with a changed record opens nothing). Empty path: only the raise.
void openHandedFile(COdoApp& app, const std::string& path);

class SingleInstance : public QObject {
  public:
    // The socket of this user's window on this display with these settings: "lumo-KEY.socket"
    // in the runtime folder (XDG_RUNTIME_DIR), KEY from the display and the settings folder.
    static QString socketPath();

    // Hands path (absolute; empty to raise the window) to a running lumo. True when one took
    // it within timeoutMs; false when none runs (or it did not answer).
    static bool handOver(const std::string& path, int timeoutMs = 3000);

    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // Listens for later starts; each request calls onRequest with its path (empty: raise),
    // from the event loop. A socket left by a lumo that ended without closing it is replaced.
    // False when the socket cannot be made; the program then runs alone, as before.
    bool listen(std::function<void(const std::string& path)> onRequest);

  private:
    void takeConnection();

    QLocalServer* server_;
    std::function<void(const std::string&)> onRequest_;
};

} // namespace lumo
