#include "report/RecordingCanvas.h"

namespace lumo {

FontMetrics RecordingCanvas::modelMetrics(const FontSpec& font) {
    const int h = font.cellHeight < 1 ? 1 : font.cellHeight;
    const int percent = font.fixedPitch ? 53 : 52;
    return {h, (h * percent + 50) / 100};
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
    state_.metrics = modelMetrics(font);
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
    ops_.push_back(op);
}

void RecordingCanvas::textOut(int x, int y, std::string_view text) {
    DrawOp op = state_;
    op.kind = DrawOp::TextOut;
    op.x1 = x, op.y1 = y;
    op.text = std::string(text);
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

const DrawOp* RecordingCanvas::firstTextStartingWith(std::string_view prefix) const {
    for (const DrawOp& op : ops_)
        if ((op.kind == DrawOp::Text || op.kind == DrawOp::TextOut) &&
            std::string_view(op.text).substr(0, prefix.size()) == prefix)
            return &op;
    return nullptr;
}

} // namespace lumo
