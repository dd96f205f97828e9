#pragma once
// One report page at one page font, as an ordered list of what goes on it: the placed texts
// (where, in which font, aligned how, and how far right their ink may reach), the rules and
// boxes with their coordinates, the colour and font changes between them, and the places of
// the excitation graphs. The renderer computes it once; it draws that list, and the page fit
// measures the same list, so what is measured is what is drawn.

#include "report/Canvas.h"

#include <climits>
#include <string>
#include <variant>
#include <vector>

namespace lumo {

// How far right a text's ink may reach for the page to fit across.
struct TextFit {
    enum Rule {
        None,       // not measured: it wraps, or fits itself (note pad, graph titles, assessment)
        Ink,        // each line up to its last non-blank ends by `right`
        WholeLines, // each line, blanks and all, ends by `right` (centred lines)
    };
    Rule rule = None;
    int right = INT_MAX;
    // When not negative: the text is a cell value, measured only while its longest line holds
    // at most this many characters. A longer value runs on, as the fixed-width formats let it,
    // and no font size would hold it.
    int cellChars = -1;
};

struct PlacedText {
    Rect rect;            // clip rectangle from its top-left corner; a point text uses left, top
    bool atPoint = false; // drawn at a point, not clipped
    FontSpec font;        // the font it is drawn in
    unsigned flags = kTextLeft;
    std::string text; // UTF-8; CR, LF or CR LF start a new line
    TextFit fit;
};

struct PlacedRule {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// A rectangle with the current pen, filled with the current brush or hollow.
struct PlacedBox {
    Rect rect;
    bool filled = true;
};

// Pen and brush in one colour (the renderer turns silver and white black on paper).
struct ColourChoice {
    Colour colour;
    int penWidth = 1;
};
struct FontChoice {
    FontSpec font;
};
struct TextColourChoice {
    Colour colour;
};
struct BackgroundChoice {
    Colour colour;
};

// Where the renderer draws an excitation graph (DrawExcitationGraph's arguments).
struct GraphPlace {
    Rect square;
    int test = 0;
    int summary = 0;
};

using PageItem = std::variant<ColourChoice, FontChoice, TextColourChoice, BackgroundChoice,
                              PlacedBox, PlacedRule, PlacedText, GraphPlace>;

class PageLayout {
  public:
    void selectColour(Colour colour, int penWidth = 1);
    void selectFont(const FontSpec& font);
    void textColour(Colour colour);
    void background(Colour colour);
    void box(const Rect& r, bool filled);
    void rule(int x1, int y1, int x2, int y2);
    // A text in the font selected last, into a rectangle or at a point.
    void text(const Rect& r, std::string s, TextFit fit = {}, unsigned flags = kTextLeft);
    void textAt(int x, int y, std::string s, TextFit fit = {});
    void graph(const Rect& square, int test, int summary);

    // The font selected last (empty before the first).
    const FontSpec& font() const { return font_; }
    const std::vector<PageItem>& items() const { return items_; }
    std::vector<const PlacedText*> texts() const;

    // Whether every measured text's ink ends by its limit, measured on `measure`.
    bool fitsWidth(const Canvas& measure) const;
    // The measured texts whose ink passes their limit.
    std::vector<const PlacedText*> overflowing(const Canvas& measure) const;

  private:
    std::vector<PageItem> items_;
    FontSpec font_;
};

// The widest line of a text up to its last non-blank: the padding blanks of the fixed-width
// formats show nothing.
int inkWidth(const Canvas& measure, const FontSpec& font, std::string_view text);

// Whether one placed text keeps to its fit rule.
bool textFits(const Canvas& measure, const PlacedText& t);

} // namespace lumo
