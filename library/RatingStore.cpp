/*
 * Keeps one rating per CT in ct_ratings, in a row found by the keys ctKey makes of manufacturer
 * and serial number, with the rating stored as newline-separated words. Both reading paths turn
 * rows back through keptFrom, so a rating that does not parse is an error on the library rather
 * than a missing entry. Writes rely on ON CONFLICT over the two keys instead of looking first:
 * setting a rating overwrites, importing leaves what is there. The reason for a failure goes to
 * the library object; the return value only tells that there was one.
 */
#include "library/RatingStore.h"

#include "library/RecordLibrary.h"
#include "library/SqlText.h"
#include "library/Statement.h"
#include "library/StatementDeadline.h"
#include "records/CtIdentity.h"

#include <QSqlDatabase>
#include <QStringList>

#include <ctime>

namespace lumo {
namespace {

// keptFrom splits at the same newline, so the separator must change in both or in neither.
std::string wordsText(const CtRating& rating) {
    std::string text;
    for (const std::string& word : ratingWords(rating))
        text += (text.empty() ? "" : "\n") + word;
    return text;
}

// A rating row: manufacturer, serialnumber, rating, changed_at, changed_by. A rating that no
// longer reads (a field a later program wrote) is named rather than dropped.
std::optional<KeptRating> keptFrom(const Statement& q, std::string& error) {
    KeptRating k;
    k.manufacturer = us(q.value(0));
    k.serial = us(q.value(1));
    std::vector<std::string> words;
    // Empty parts are skipped, so an empty rating text gives no words at all, not one empty word.
    for (const QString& w : q.value(2).toString().split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        words.push_back(w.toStdString());
    std::string why;
    const auto rating = ratingFromWords(words, why);
    if (!rating) {
        error = "the CT rating of manufacturer \"" + k.manufacturer + "\", serial number \"" +
                k.serial + "\" does not read: " + why;
        return std::nullopt;
    }
    k.rating = *rating;
    k.changedAt = us(q.value(3));
    k.changedBy = us(q.value(4));
    return k;
}

} // namespace

std::string utcTimeText(std::time_t t) {
    std::tm tm{};
    gmtime_r(&t, &tm);
    // The text takes 23 characters and its terminator. With fixed-width fields, largest unit
    // first, these times sort as plain text.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &tm);
    return text;
}

std::string ratingChangeText(const KeptRating& kept) {
    return "set " + kept.changedAt + " by " + kept.changedBy;
}

// The outer optional is empty when the library failed, the inner one when the CT has no rating;
// callers must test both, in that order.
std::optional<std::optional<KeptRating>> RatingStore::find(const std::string& manufacturer,
                                                           const std::string& serial) {
    // set and importOnce refuse a blank serial number, so this is answered as "no rating" without
    // a query.
    if (trimmedText(serial).empty()) return std::optional<KeptRating>();
    const StatementDeadline::Scope scope(library_.deadline());
    Statement q(library_.database());
    q.prepare("SELECT manufacturer, serialnumber, rating, changed_at, changed_by FROM ct_ratings "
              "WHERE manufacturer_key = ? AND serial_key = ?");
    q.addBindValue(qs(ctKey(manufacturer)));
    q.addBindValue(qs(ctKey(serial)));
    if (!q.exec()) {
        library_.failStatement("cannot be read", q.lastError());
        return std::nullopt;
    }
    if (!q.next()) return std::optional<KeptRating>();
    std::string error;
    auto kept = keptFrom(q, error);
    if (!kept) {
        library_.fail("cannot be read", error);
        return std::nullopt;
    }
    return kept;
}

std::optional<std::vector<KeptRating>> RatingStore::all() {
    const StatementDeadline::Scope scope(library_.deadline());
    Statement q(library_.database());
    q.setForwardOnly(true);
    if (!q.exec("SELECT manufacturer, serialnumber, rating, changed_at, changed_by FROM "
                "ct_ratings ORDER BY manufacturer_key, serial_key")) {
        library_.failStatement("cannot be read", q.lastError());
        return std::nullopt;
    }
    std::vector<KeptRating> out;
    std::string error;
    // One row that does not read fails the whole list: a caller never gets a partial one that
    // looks complete.
    while (q.next()) {
        auto kept = keptFrom(q, error);
        if (!kept) {
            library_.fail("cannot be read", error);
            return std::nullopt;
        }
        out.push_back(std::move(*kept));
    }
    return out;
}

bool RatingStore::set(const std::string& manufacturer, const std::string& serial,
                      const CtRating& rating, const std::string& user) {
    if (trimmedText(serial).empty())
        return library_.fail("cannot keep the CT rating",
                             "the serial number is blank: a CT rating is kept by manufacturer "
                             "and serial number");
    if (const std::string problem = ratingProblem(rating); !problem.empty())
        return library_.fail("cannot keep the CT rating", problem);
    const StatementDeadline::Scope scope(library_.deadline());
    Statement q(library_.database());
    // On a conflict the manufacturer and serialnumber texts stay as first stored. Spellings that
    // give the same keys share one row, and only the rating, its time and its user change.
    q.prepare("INSERT INTO ct_ratings (manufacturer_key, serial_key, manufacturer, serialnumber, "
              "rating, changed_at, changed_by) VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT "
              "(manufacturer_key, serial_key) DO UPDATE SET rating = excluded.rating, "
              "changed_at = excluded.changed_at, changed_by = excluded.changed_by");
    // The values are bound by position, so this order must stay that of the column list above.
    for (const std::string& v :
         {ctKey(manufacturer), ctKey(serial), trimmedText(manufacturer), trimmedText(serial),
          wordsText(rating), utcTimeText(std::time(nullptr)), user})
        q.addBindValue(qs(v));
    if (!q.exec()) return library_.failStatement("cannot be written", q.lastError());
    return true;
}

std::optional<bool> RatingStore::clear(const std::string& manufacturer, const std::string& serial) {
    const StatementDeadline::Scope scope(library_.deadline());
    Statement q(library_.database());
    q.prepare("DELETE FROM ct_ratings WHERE manufacturer_key = ? AND serial_key = ?");
    q.addBindValue(qs(ctKey(manufacturer)));
    q.addBindValue(qs(ctKey(serial)));
    if (!q.exec()) {
        library_.failStatement("cannot be written", q.lastError());
        return std::nullopt;
    }
    // False means there was no rating to remove, which is not a failure; that is the empty
    // optional.
    return q.numRowsAffected() > 0;
}

// The marker row and the ratings go into one transaction, so a failed import leaves no marker and
// can be run again. Once committed, a later call with the same marker takes nothing in, even if
// its ratings differ.
std::optional<int> RatingStore::importOnce(const std::string& marker,
                                           const std::vector<KeptRating>& ratings) {
    const StatementDeadline::Scope scope(library_.deadline());
    if (!library_.beginBatch()) return std::nullopt;
    QSqlDatabase db = library_.database();
    // The statement's error is reported before the rollback runs.
    auto failed = [this](const Statement& q) {
        library_.failStatement("cannot be written", q.lastError());
        library_.rollbackBatch();
        return std::nullopt;
    };
    const QString name = qs("ratings imported: " + marker);
    Statement mark(db);
    // The insert is itself the test: one affected row means this call is the first with the
    // marker, none means it was already there. A separate SELECT would let two PCs both find it
    // missing.
    mark.prepare("INSERT INTO settings (name, value) VALUES (?, 1) ON CONFLICT (name) DO NOTHING");
    mark.addBindValue(name);
    if (!mark.exec()) return failed(mark);
    // Another PC (or an earlier run) took this file in already.
    if (mark.numRowsAffected() != 1) {
        library_.rollbackBatch();
        return 0;
    }
    int taken = 0;
    for (const KeptRating& k : ratings) {
        // A rating with a blank serial number or a problem is passed over without an error, so one
        // bad entry does not stop the rest.
        if (trimmedText(k.serial).empty() || !ratingProblem(k.rating).empty()) continue;
        Statement q(db);
        q.prepare("INSERT INTO ct_ratings (manufacturer_key, serial_key, manufacturer, "
                  "serialnumber, rating, changed_at, changed_by) VALUES (?, ?, ?, ?, ?, ?, ?) "
                  "ON CONFLICT (manufacturer_key, serial_key) DO NOTHING");
        // The time and user come from the imported rating, where set writes the current time and
        // its caller's user.
        for (const std::string& v :
             {ctKey(k.manufacturer), ctKey(k.serial), trimmedText(k.manufacturer),
              trimmedText(k.serial), wordsText(k.rating), k.changedAt, k.changedBy})
            q.addBindValue(qs(v));
        if (!q.exec()) return failed(q);
        // Only rows really inserted count: of three ratings, one with a blank serial number and
        // one for a CT already rated, the result is 1.
        taken += q.numRowsAffected() == 1 ? 1 : 0;
    }
    if (!library_.commitBatch()) return std::nullopt;
    return taken;
}

} // namespace lumo
