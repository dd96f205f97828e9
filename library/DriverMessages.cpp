#include "library/DriverMessages.h"

#include <atomic>
#include <mutex>

namespace lumo {
namespace {

std::atomic<QtMessageHandler> previousHandler{nullptr};

void filterDriverNoise(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (isSqlDriverNoise(type, message)) return;
    if (const QtMessageHandler next = previousHandler.load()) next(type, context, message);
}

} // namespace

bool isSqlDriverNoise(QtMsgType type, const QString& message) {
    if (type != QtWarningMsg) return false;
    for (const char* prefix : {"Unable to free statement", "QPSQLDriver", "QPSQLResult"})
        if (message.startsWith(QLatin1String(prefix))) return true;
    return false;
}

void quietSqlDriverWarnings() {
    // Put in front again whenever a handler was installed after it, passing on to that one.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    const QtMessageHandler current = qInstallMessageHandler(filterDriverNoise);
    if (current != filterDriverNoise) previousHandler = current;
}

} // namespace lumo
