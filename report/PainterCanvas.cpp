#include "report/PainterCanvas.h"

#include "report/TextLines.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

namespace lumo {
namespace {

QColor toQColor(Colour c) {
    return QColor(c.r, c.g, c.b);
}

QFont baseFont(const FontSpec& spec, int pixelSize) {
    QFont f(QString::fromStdString(spec.face));
    if (spec.fixedPitch) {
        f.setFixedPitch(true);
        f.setStyleHint(QFont::TypeWriter, QFont::PreferQuality);
    } else {
        f.setStyleHint(QFont::AnyStyle, QFont::PreferQuality);
    }
    f.setWeight(static_cast<QFont::Weight>(spec.weight));
    f.setPixelSize(std::max(1, pixelSize));
    // Metrics must not depend on the target's hinting, or a page would lay out differently
    // on the screen and in an image.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// The canvas's lines as Qt strings.
std::vector<QString> splitLines(std::string_view text) {
    std::vector<QString> lines;
    for (std::string_view line : splitTextLines(text))
        lines.push_back(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
    return lines;
}

// Breaks one paragraph into lines no wider than `width` at blanks; a word wider than the
// line stands alone (and is clipped).
std::vector<QString> wrap(const QString& para, const QFontMetrics& fm, int width) {
    std::vector<QString> out;
    const QStringList words = para.split(u' ');
    QString line;
    for (const QString& w : words) {
        const QString candidate = line.isEmpty() ? w : line + u' ' + w;
        if (!line.isEmpty() && fm.horizontalAdvance(candidate) > width) {
            out.push_back(line);
            line = w;
        } else {
            line = candidate;
        }
    }
    out.push_back(line);
    return out;
}

} // namespace

PainterCanvas::PainterCanvas(QPainter& painter) : p_(painter) {
    p_.setRenderHint(QPainter::Antialiasing, false);
    p_.setRenderHint(QPainter::TextAntialiasing, true);
    p_.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p_.setBackgroundMode(Qt::TransparentMode); // we fill text backgrounds ourselves
    setPen({0, 0, 0}, 1);
    setNullBrush();
}

QFont PainterCanvas::qtFont(const FontSpec& spec) {
    // The pixel size that gives the wanted cell height depends only on the face and weight;
    // finding it takes a few metric look-ups, so it is remembered, for every canvas on every
    // thread (pages are drawn on several at once): the lock guards the map only, two threads
    // that miss the same size both measure it and find the same answer.
    using Key = std::tuple<std::string, int, bool, int>;
    static std::map<Key, int> cache;
    static std::mutex cacheLock;
    const int want = std::max(1, spec.cellHeight);
    const Key key{spec.face, spec.weight, spec.fixedPitch, want};
    {
        const std::lock_guard<std::mutex> hold(cacheLock);
        if (auto it = cache.find(key); it != cache.end()) return baseFont(spec, it->second);
    }

    auto heightAt = [&](int px) { return QFontMetrics(baseFont(spec, px)).height(); };
    int px = std::max(1, static_cast<int>(std::lround(want * 0.88)));
    while (px > 1 && heightAt(px) > want)
        --px;
    while (heightAt(px + 1) <= want)
        ++px;
    // px is now the largest size whose cell is not taller than wanted; the next size up may
    // be closer.
    if (std::abs(heightAt(px + 1) - want) < std::abs(heightAt(px) - want)) ++px;
    {
        const std::lock_guard<std::mutex> hold(cacheLock);
        cache.emplace(key, px);
    }
    return baseFont(spec, px);
}

void PainterCanvas::setPen(Colour colour, int width) {
    QPen pen(toQColor(colour));
    pen.setWidth(std::max(1, width));
    pen.setStyle(Qt::SolidLine);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    p_.setPen(pen);
}

void PainterCanvas::setNullPen() {
    p_.setPen(Qt::NoPen);
}
void PainterCanvas::setBrush(Colour colour) {
    p_.setBrush(toQColor(colour));
}
void PainterCanvas::setNullBrush() {
    p_.setBrush(Qt::NoBrush);
}

void PainterCanvas::rectangle(const Rect& r) {
    if (r.right <= r.left || r.bottom <= r.top) return;
    if (p_.brush().style() != Qt::NoBrush)
        p_.fillRect(QRect(r.left, r.top, r.width(), r.height()), p_.brush());
    if (p_.pen().style() == Qt::NoPen) return;
    // The outline runs along the inside of the rectangle, as wide as the pen.
    const int w = p_.pen().width();
    const QBrush edge(p_.pen().color());
    const int ww = std::min(w, r.width()), wh = std::min(w, r.height());
    p_.fillRect(QRect(r.left, r.top, r.width(), wh), edge);
    p_.fillRect(QRect(r.left, r.bottom - wh, r.width(), wh), edge);
    p_.fillRect(QRect(r.left, r.top, ww, r.height()), edge);
    p_.fillRect(QRect(r.right - ww, r.top, ww, r.height()), edge);
}

void PainterCanvas::line(int x1, int y1, int x2, int y2) {
    if (p_.pen().style() == Qt::NoPen) return;
    p_.drawLine(x1, y1, x2, y2);
}

FontMetrics PainterCanvas::selectFont(const FontSpec& spec) {
    font_ = qtFont(spec);
    p_.setFont(font_);
    const QFontMetrics fm(font_);
    metrics_ = {fm.height(), fm.averageCharWidth()};
    return metrics_;
}

FontMetrics PainterCanvas::measureFont(const FontSpec& spec) const {
    const QFontMetrics fm(qtFont(spec));
    return {fm.height(), fm.averageCharWidth()};
}

int PainterCanvas::textWidth(const FontSpec& spec, std::string_view line) const {
    return QFontMetrics(qtFont(spec))
        .horizontalAdvance(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
}

void PainterCanvas::setTextColour(Colour colour) {
    text_ = toQColor(colour);
}
void PainterCanvas::setBackgroundColour(Colour colour) {
    background_ = toQColor(colour);
}

void PainterCanvas::drawLine(int x, int y, int clipRight, const QString& s) {
    // The opaque background goes under the characters, not under the blanks that pad or
    // align a fixed-width field: the faces advance by fractions of a unit more than their
    // average width at some sizes, and a field's padding would erase the end of the text
    // beside it.
    qsizetype first = 0, last = s.size() - 1;
    while (first < s.size() && s[first] == u' ')
        ++first;
    while (last >= first && s[last] == u' ')
        --last;
    if (first > last) return;
    const QFontMetrics fm(font_);
    const int from = x + fm.horizontalAdvance(s.left(first));
    const int to = x + fm.horizontalAdvance(s.left(last + 1));
    QRect cell(from, y, to - from, metrics_.cellHeight);
    if (clipRight >= 0) cell.setRight(std::min(cell.right(), clipRight - 1));
    if (cell.width() > 0) p_.fillRect(cell, background_);
    const QPen saved = p_.pen();
    p_.setPen(text_);
    p_.drawText(QPoint(x, y + fm.ascent()), s);
    p_.setPen(saved);
}

void PainterCanvas::drawText(const Rect& r, std::string_view text, unsigned flags) {
    if (r.right <= r.left || r.bottom <= r.top) return;
    const QFontMetrics fm(font_);
    p_.save();
    p_.setClipRect(QRect(r.left, r.top, r.width(), r.height()));
    int y = r.top;
    for (const QString& para : splitLines(text)) {
        const std::vector<QString> lines =
            (flags & kTextWordBreak) ? wrap(para, fm, r.width()) : std::vector<QString>{para};
        for (const QString& l : lines) {
            if (y >= r.bottom) break;
            int x = r.left;
            if (flags & kTextCenter) x = r.left + (r.width() - fm.horizontalAdvance(l)) / 2;
            drawLine(x, y, r.right, l);
            y += metrics_.cellHeight;
        }
    }
    p_.restore();
}

void PainterCanvas::textOut(int x, int y, std::string_view text) {
    drawLine(x, y, -1, QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void PainterCanvas::drawImage(const Rect& r, const QImage& image) {
    if (image.isNull() || r.width() <= 0 || r.height() <= 0) return;
    p_.drawImage(
        QRect(r.left, r.top, r.width(), r.height()),
        image.scaled(r.width(), r.height(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

} // namespace lumo
