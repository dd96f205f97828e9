/*
 * Records a page as a list of drawing steps in call order, and checks the listed texts against
 * their right-hand limits. Colour, font and background choices are items in the same list, so
 * their place among the texts and boxes decides what they apply to. The last font is also kept
 * aside and copied into each text, which lets a text be measured without replaying the list.
 * Measuring goes through a canvas given by the caller and changes nothing in the layout.
 */
#include "report/PageLayout.h"

#include "report/ReportFormat.h"
#include "report/TextLines.h"

#include <algorithm>

namespace lumo {

void PageLayout::selectColour(Colour colour, int penWidth) {
    items_.emplace_back(ColourChoice{colour, penWidth});
}

void PageLayout::selectFont(const FontSpec& font) {
    // Must be set before a text is added: the texts copy this value, and a later font change does
    // not reach those already placed.
    font_ = font;
    items_.emplace_back(FontChoice{font});
}

void PageLayout::textColour(Colour colour) {
    items_.emplace_back(TextColourChoice{colour});
}

void PageLayout::background(Colour colour) {
    items_.emplace_back(BackgroundChoice{colour});
}

void PageLayout::box(const Rect& r, bool filled) {
    items_.emplace_back(PlacedBox{r, filled});
}

void PageLayout::rule(int x1, int y1, int x2, int y2) {
    items_.emplace_back(PlacedRule{x1, y1, x2, y2});
}

void PageLayout::text(const Rect& r, std::string s, TextFit fit, unsigned flags) {
    items_.emplace_back(PlacedText{r, false, font_, flags, std::move(s), fit});
}

void PageLayout::textAt(int x, int y, std::string s, TextFit fit) {
    // The rectangle has no size; only its left and top count, and the flag tells the drawing code
    // so.
    items_.emplace_back(PlacedText{{x, y, x, y}, true, font_, kTextLeft, std::move(s), fit});
}

void PageLayout::graph(const Rect& square, int test, int summary) {
    items_.emplace_back(GraphPlace{square, test, summary});
}

// The pointers refer to entries of the item list, so adding another item can invalidate them.
std::vector<const PlacedText*> PageLayout::texts() const {
    std::vector<const PlacedText*> out;
    for (const PageItem& item : items_)
        if (const auto* t = std::get_if<PlacedText>(&item)) out.push_back(t);
    return out;
}

int inkWidth(const Canvas& measure, const FontSpec& font, std::string_view text) {
    int widest = 0;
    for (std::string_view line : splitTextLines(text)) {
        const std::size_t last = line.find_last_not_of(' ');
        // A blank or empty line has no ink, so a text made up of such lines measures 0.
        if (last == std::string_view::npos) continue;
        widest = std::max(widest, measure.textWidth(font, line.substr(0, last + 1)));
    }
    return widest;
}

bool textFits(const Canvas& measure, const PlacedText& t) {
    switch (t.fit.rule) {
    case TextFit::None:
        return true;
    case TextFit::Ink: {
        if (t.fit.cellChars >= 0) {
            const std::size_t last = t.text.find_last_not_of(' ');
            if (last == std::string::npos) return true;
            // With a limit of 40 characters, a 45-character value passes unmeasured, so it cannot
            // force the page into a smaller font. Trailing blanks of the text are cut first, or
            // padding would make a short value count as long.
            if (longestLineChars(std::string_view(t.text).substr(0, last + 1)) > t.fit.cellChars)
                return true;
        }
        return t.rect.left + inkWidth(measure, t.font, t.text) <= t.fit.right;
    }
    case TextFit::WholeLines:
        for (std::string_view line : splitTextLines(t.text))
            if (t.rect.left + measure.textWidth(t.font, line) > t.fit.right) return false;
        return true;
    }
    return true;
}

bool PageLayout::fitsWidth(const Canvas& measure) const {
    for (const PageItem& item : items_)
        if (const auto* t = std::get_if<PlacedText>(&item); t && !textFits(measure, *t))
            return false;
    return true;
}

std::vector<const PlacedText*> PageLayout::overflowing(const Canvas& measure) const {
    std::vector<const PlacedText*> out;
    for (const PlacedText* t : texts())
        if (!textFits(measure, *t)) out.push_back(t);
    return out;
}

} // namespace lumo
