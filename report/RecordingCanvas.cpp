/*
 * Turns each drawing call into a stored operation instead of output, so the geometry can be
 * checked afterwards. Setters only change one running state; each drawing call, and each font
 * selection, copies that state, adds its own arguments and appends the copy to a list that the
 * query methods search. Text placement depends on the selected font's metrics, so a font has to be
 * selected before text is drawn. Widths come either from a fixed arithmetic model or from another
 * canvas.
 */
#include "report/RecordingCanvas.h"

#include "report/TextLines.h"

namespace lumo {
namespace {

int modelPercent(const FontSpec& font) {
    return font.fixedPitch ? 53 : 52;
}

// Heights below 1 count as 1, the same floor the painter canvas puts on the wanted cell height.
int modelHeight(const FontSpec& font) {
    return font.cellHeight < 1 ? 1 : font.cellHeight;
}

} // namespace

FontMetrics RecordingCanvas::modelMetrics(const FontSpec& font) {
    const int h = modelHeight(font);
    // Adding 50 before dividing rounds to the nearest unit: a fixed-pitch height of 20 gives (1060
    // + 50) / 100 = 11.
    return {h, (h * modelPercent(font) + 50) / 100};
}

int RecordingCanvas::modelTextWidth(const FontSpec& font, std::string_view line) {
    long long chars = 0;
    for (char c : line)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++chars; // UTF-8 lead bytes
    // Rounded once for the whole line: ten fixed-pitch characters at height 20 give 106, not ten
    // times the rounded average of 11.
    return static_cast<int>((chars * modelHeight(font) * modelPercent(font) + 50) / 100);
}

FontMetrics RecordingCanvas::measureFont(const FontSpec& font) const {
    return measure_ ? measure_->measureFont(font) : modelMetrics(font);
}

int RecordingCanvas::textWidth(const FontSpec& font, std::string_view line) const {
    return measure_ ? measure_->textWidth(font, line) : modelTextWidth(font, line);
}

// Both edges are measured as prefixes from the line's start, so padding shifts the box without
// adding to it. With the model at fixed-pitch height 20, "  AB " covers x + 21 to x + 42.
Rect RecordingCanvas::placeLine(int x, int y, std::string_view line) const {
    const std::size_t first = line.find_first_not_of(' ');
    if (first == std::string_view::npos) return {x, y, x, y};
    const std::size_t last = line.find_last_not_of(' ');
    return {x + textWidth(state_.font, line.substr(0, first)), y,
            x + textWidth(state_.font, line.substr(0, last + 1)), y + state_.metrics.cellHeight};
}

void RecordingCanvas::setPen(Colour colour, int width) {
    state_.pen = colour;
    state_.penWidth = width;
    state_.nullPen = false;
}

void RecordingCanvas::setBrush(Colour colour) {
    state_.brush = colour;
    state_.nullBrush = false;
}

void RecordingCanvas::rectangle(const Rect& r) {
    DrawOp op = state_;
    op.kind = DrawOp::Rectangle;
    op.rect = r;
    ops_.push_back(op);
}

void RecordingCanvas::line(int x1, int y1, int x2, int y2) {
    DrawOp op = state_;
    op.kind = DrawOp::Line;
    op.x1 = x1, op.y1 = y1, op.x2 = x2, op.y2 = y2;
    ops_.push_back(op);
}

FontMetrics RecordingCanvas::selectFont(const FontSpec& font) {
    state_.font = font;
    // The metrics must be updated before the state is copied, so that the recorded operation
    // carries the new font's values.
    state_.metrics = measureFont(font);
    DrawOp op = state_;
    op.kind = DrawOp::Font;
    ops_.push_back(op);
    return state_.metrics;
}

void RecordingCanvas::drawText(const Rect& r, std::string_view text, unsigned flags) {
    DrawOp op = state_;
    op.kind = DrawOp::Text;
    op.rect = r;
    op.text = std::string(text);
    op.flags = flags;
    // The painter canvas's placement: lines one cell height apart, centred or wrapped at
    // blanks as asked. Lines it would clip away are kept, so that a test sees them.
    int y = r.top;
    for (std::string_view para : splitTextLines(text)) {
        std::vector<std::string> wrapped;
        if (flags & kTextWordBreak) {
            std::string line;
            std::size_t start = 0;
            // The bound includes the end position, so an empty paragraph still yields one blank
            // line and takes up a cell of height.
            while (start <= para.size()) {
                std::size_t end = para.find(' ', start);
                if (end == std::string_view::npos) end = para.size();
                const std::string_view word = para.substr(start, end - start);
                const std::string candidate =
                    line.empty() ? std::string(word) : line + ' ' + std::string(word);
                // A word too wide for the rectangle stays whole on its own line, since a break
                // needs a non-empty line before it.
                if (!line.empty() && textWidth(state_.font, candidate) > r.width()) {
                    wrapped.push_back(line);
                    line = std::string(word);
                } else {
                    line = candidate;
                }
                start = end + 1;
            }
            wrapped.push_back(line);
        } else {
            wrapped.emplace_back(para);
        }
        for (const std::string& l : wrapped) {
            int x = r.left;
            // A line wider than the rectangle gets a negative offset and starts left of it: width
            // 100 and text 106 give -3.
            if (flags & kTextCenter) x = r.left + (r.width() - textWidth(state_.font, l)) / 2;
            op.lines.push_back(placeLine(x, y, l));
            y += state_.metrics.cellHeight;
        }
    }
    ops_.push_back(op);
}

void RecordingCanvas::textOut(int x, int y, std::string_view text) {
    DrawOp op = state_;
    op.kind = DrawOp::TextOut;
    op.x1 = x, op.y1 = y;
    op.text = std::string(text);
    op.lines.push_back(placeLine(x, y, text));
    ops_.push_back(op);
}

void RecordingCanvas::drawImage(const Rect& r, const QImage&) {
    DrawOp op = state_;
    op.kind = DrawOp::Image;
    op.rect = r;
    ops_.push_back(op);
}

std::vector<DrawOp> RecordingCanvas::ofKind(DrawOp::Kind kind) const {
    std::vector<DrawOp> out;
    for (const DrawOp& op : ops_)
        if (op.kind == kind) out.push_back(op);
    return out;
}

std::vector<DrawOp> RecordingCanvas::textsContaining(std::string_view part) const {
    std::vector<DrawOp> out;
    for (const DrawOp& op : ops_)
        if ((op.kind == DrawOp::Text || op.kind == DrawOp::TextOut) &&
            op.text.find(part) != std::string::npos)
            out.push_back(op);
    return out;
}

// The pointer refers into the recorded list, so a further drawing call or a clear can invalidate
// it; the other two queries return copies.
const DrawOp* RecordingCanvas::firstTextStartingWith(std::string_view prefix) const {
    for (const DrawOp& op : ops_)
        if ((op.kind == DrawOp::Text || op.kind == DrawOp::TextOut) &&
            std::string_view(op.text).substr(0, prefix.size()) == prefix)
            return &op;
    return nullptr;
}

} // namespace lumo
