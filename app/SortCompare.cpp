#include "app/SortCompare.h"

#include <QDate>
#include <QRegularExpression>

namespace lumo {
namespace {

bool allDigits(const QString& s) {
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

// The decimal value of the leading digits (what a C conversion gives), saturating.
long long leadingNumber(const QString& s) {
    long long v = 0;
    int i = 0;
    while (i < s.size() && s[i].isSpace())
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == QLatin1Char('-') || s[i] == QLatin1Char('+'))) {
        negative = s[i] == QLatin1Char('-');
        ++i;
    }
    for (; i < s.size() && s[i] >= QLatin1Char('0') && s[i] <= QLatin1Char('9'); ++i) {
        if (v > 100000000000000000LL) break;
        v = v * 10 + (s[i].unicode() - '0');
    }
    return negative ? -v : v;
}

bool startsLikeDate(const QString& s) {
    static const QRegularExpression re(QStringLiteral("^\\d\\d/\\d\\d/\\d\\d"));
    return re.match(s).hasMatch();
}

template <typename T> int sign(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

std::optional<long long> parseRecordDate(const QString& text, int dateFormat) {
    static const QRegularExpression re(
        QStringLiteral("^(\\d\\d)/(\\d\\d)/(\\d\\d)(?:\\s+(\\d\\d):(\\d\\d)(?::(\\d\\d))?)?\\s*$"));
    const auto m = re.match(text);
    if (!m.hasMatch()) return std::nullopt;
    int first = m.captured(1).toInt(), second = m.captured(2).toInt();
    const int month = dateFormat == 1 ? second : first;
    const int day = dateFormat == 1 ? first : second;
    // Two-digit years pivot at 70: 70 to 99 are 1970 to 1999, 00 to 69 are 2000 to 2069.
    const int yy = m.captured(3).toInt();
    const QDate date(yy >= 70 ? 1900 + yy : 2000 + yy, month, day);
    if (!date.isValid()) return std::nullopt;
    const int h = m.captured(4).toInt(), min = m.captured(5).toInt(), sec = m.captured(6).toInt();
    if (h > 23 || min > 59 || sec > 59) return std::nullopt;
    return QDate(2000, 1, 1).daysTo(date) * 86400LL + h * 3600LL + min * 60LL + sec;
}

int CompareSortTexts(const QString& a, const QString& b, bool eitherUnset, int dateFormat) {
    if (eitherUnset) {
        if (a.isEmpty()) return -1;
        if (b.isEmpty()) return 1;
    }
    if (allDigits(a)) return sign(leadingNumber(a), leadingNumber(b));
    if (startsLikeDate(a) && startsLikeDate(b)) {
        // Whole seconds: two dates within half a second of each other are the same second.
        const auto da = parseRecordDate(a, dateFormat), db = parseRecordDate(b, dateFormat);
        if (da && db) return sign(*da, *db);
        // A text that only looks like a date sorts before the real ones.
        if (da) return 1;
        if (db) return -1;
    }
    return sign(QString::localeAwareCompare(a, b), 0);
}

} // namespace lumo
