#include "library/RecordVersions.h"

#include "library/RecordLibrary.h"
#include "library/SqlText.h"
#include "library/Statement.h"
#include "library/StatementDeadline.h"

#include <QSqlDatabase>
#include <QStringList>

namespace lumo {

std::optional<std::vector<RecordVersion>> RecordVersions::of(const std::string& path) {
    const StatementDeadline::Scope scope(library_.deadline());
    Statement q(library_.database());
    q.setForwardOnly(true);
    q.prepare("SELECT hash, changed_at, changed_by, changes FROM record_versions WHERE host = ? "
              "AND path = ? ORDER BY id");
    q.addBindValue(qs(library_.host()));
    q.addBindValue(qs(path));
    if (!q.exec()) {
        library_.failStatement("cannot be read", q.lastError());
        return std::nullopt;
    }
    std::vector<RecordVersion> out;
    while (q.next()) {
        RecordVersion v;
        v.number = static_cast<int>(out.size()) + 1;
        v.hash = us(q.value(0));
        v.time = us(q.value(1));
        v.user = us(q.value(2));
        for (const QString& line :
             q.value(3).toString().split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            v.changes.push_back(line.toStdString());
        out.push_back(std::move(v));
    }
    return out;
}

bool RecordVersions::describeLatest(const std::string& path,
                                    const std::vector<std::string>& changes) {
    if (changes.empty()) return true;
    std::string text;
    for (const std::string& c : changes)
        text += (text.empty() ? "" : "\n") + c;
    const StatementDeadline::Scope scope(library_.deadline());
    Statement q(library_.database());
    q.prepare("UPDATE record_versions SET changes = ? WHERE changes = '' AND id = (SELECT "
              "MAX(id) FROM record_versions WHERE host = ? AND path = ?)");
    q.addBindValue(qs(text));
    q.addBindValue(qs(library_.host()));
    q.addBindValue(qs(path));
    if (!q.exec()) return library_.failStatement("cannot be written", q.lastError());
    return true;
}

} // namespace lumo
