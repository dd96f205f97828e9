#include "app/SingleInstance.h"

#include "app/CMainFrame.h"
#include "app/COdoApp.h"
#include "app/OpenFailure.h"
#include "core/CFormat.h"
#include "core/TextEncoding.h"
#include "core/UserInterface.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

namespace lumo {
namespace {

constexpr int kLineLimit = 64 * 1024; // a path, not a stream

// The length counts bytes, not characters, matching what the parser cuts out: "/a.b" becomes "file
// 4", a line end and those four bytes.
QByteArray request(const std::string& path) {
    if (path.empty()) return QByteArrayLiteral("raise\n");
    return "file " + QByteArray::number(static_cast<qulonglong>(path.size())) + '\n' +
           QByteArray::fromStdString(path);
}

// What a request asks for, once its bytes are all there.
enum class Parse { Incomplete, Refused, Done };

Parse parseRequest(const QByteArray& bytes, std::string& path) {
    const qsizetype end = bytes.indexOf('\n');
    // Without a line end the request may still be arriving, but past the limit waiting stops.
    if (end < 0) return bytes.size() > kLineLimit ? Parse::Refused : Parse::Incomplete;
    const QByteArray head = bytes.left(end);
    path.clear();
    if (head == "raise") return Parse::Done;
    if (head.startsWith("file ")) {
        const QByteArray digits = head.mid(5);
        // Six digits cover the limit of 65536 and keep the conversion in range; larger values such
        // as 999999 are refused below.
        bool ok = !digits.isEmpty() && digits.size() <= 6;
        for (const char c : digits)
            ok = ok && c >= '0' && c <= '9';
        const qsizetype length = ok ? digits.toLongLong() : -1;
        if (length < 0 || length > kLineLimit) return Parse::Refused;
        // The 1 is the line end itself; the path starts just after it.
        if (bytes.size() - end - 1 < length) return Parse::Incomplete;
        path.assign(bytes.constData() + end + 1, static_cast<std::size_t>(length));
        return Parse::Done;
    }
    // The one-line form of earlier versions.
    const QByteArray line = head.trimmed();
    if (!line.startsWith("open ")) return Parse::Refused;
    path = line.mid(5).toStdString();
    return Parse::Done;
}

} // namespace

void openHandedFile(COdoApp& app, const std::string& path) {
    if (QWidget* frame = app.mainFrame()) {
        frame->setWindowState(frame->windowState() & ~Qt::WindowMinimized);
        frame->raise();
        frame->activateWindow();
    }
    if (path.empty()) return;
    if (const COdoApp::FileOpener opener = app.fileOpenerFor(path)) {
        opener(path); // it tells the user itself when the file cannot be opened
        return;
    }
    // Staying with a changed record opens nothing.
    if (!app.document().SaveModified()) return;
    app.document().OnCloseDocument(); // a temporary record asks for a name first
    if (!app.OpenDocumentFile(path)) app.channel().ShowMessage(unableToOpenMessage(path));
}

QString SingleInstance::socketPath() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) folder = QDir::tempPath();
    // One window per desktop and settings: a start on another display, or with other settings
    // (another XDG_CONFIG_HOME), is a window of its own, not a file for this one. The
    // display's screen number does not count (":0" and ":0.0" are one desktop).
    QByteArray display = qgetenv("WAYLAND_DISPLAY");
    if (display.isEmpty()) {
        display = qgetenv("DISPLAY");
        const int dot = display.lastIndexOf('.');
        if (dot > display.lastIndexOf(':')) display.truncate(dot);
    }
    const QByteArray settings =
        QStandardPaths::writableLocation(QStandardPaths::ConfigLocation).toUtf8();
    const QByteArray key =
        QCryptographicHash::hash(display + '\n' + settings, QCryptographicHash::Sha256)
            .toHex()
            .left(16);
    return QDir(folder).filePath(QStringLiteral("lumo-%1.socket").arg(QString::fromLatin1(key)));
}

bool SingleInstance::handOver(const std::string& path, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(timeoutMs)) return false;
    socket.write(request(path));
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
    QByteArray answer;
    // The answer may arrive in pieces. A refused request gets no answer line, so the wait fails
    // and the result is false.
    while (!answer.contains('\n')) {
        if (!socket.waitForReadyRead(timeoutMs)) return false;
        answer += socket.readAll();
    }
    return answer.startsWith("ok");
}

SingleInstance::SingleInstance(QObject* parent) : QObject(parent), server_(new QLocalServer(this)) {
    // Limits the socket to the same user; it has to be set before listening starts, as it applies
    // when the socket is created.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::takeConnection);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::listen(std::function<void(const std::string& path)> onRequest) {
    // Stored before listening, so the callback is in place when the first request arrives.
    onRequest_ = std::move(onRequest);
    const QString path = socketPath();
    if (server_->listen(path)) return true;
    // Nobody answered the hand-over, so a socket there is left from a lumo that ended.
    QLocalServer::removeServer(path);
    return server_->listen(path);
}

void SingleInstance::takeConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            std::string path;
            // Peeking leaves the bytes buffered, so an incomplete request is parsed again from its
            // start when more arrive. The extra 32 bytes leave room for the "file N" line ahead of
            // a path of the full limit.
            switch (parseRequest(socket->peek(kLineLimit + 32), path)) {
            case Parse::Incomplete:
                return;
            case Parse::Refused:
                socket->abort(); // not a request of ours
                return;
            case Parse::Done:
                break;
            }
            // Empties the buffer that peeking left full, so the request is not taken twice.
            socket->readAll();
            socket->write("ok\n");
            socket->flush();
            socket->disconnectFromServer();
            // From the event loop, once the caller is answered: the open may ask questions.
            QTimer::singleShot(0, this, [this, path] {
                if (onRequest_) onRequest_(path);
            });
        });
    }
}

} // namespace lumo
