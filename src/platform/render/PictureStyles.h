// How the interface draws a widget's picture that has no picture file: the
// engine's drawn styles (a rectangle, a disc, a ring, a round labelled
// button, a framed panel, a label), chosen by picture name in a table, the
// assets' pictures.json (docs/DATA_FORMAT.md):
//
//   {"pictures": [{"prefix": "btn_", "style": "button"},
//                 {"name": "btn_pause", "style": "button", "label": "II"},
//                 {"prefix": "card_", "style": "button", "card": true, "padlock": true},
//                 {"name": "bar_back", "style": "rect", "fill": [0.1, 0.1, 0.12, 0.75]},
//                 {"name": "icon_tick", "style": "shape",
//                  "shapes": [{"line": [[0.2, 0.5], [0.4, 0.3], [0.8, 0.75]], "width": 0.12}]}]}
//
// An entry names one picture ("name") or every picture beginning with a
// prefix ("prefix"); a picture takes the entry of its own name, else the one
// of the longest prefix it begins with. A picture no entry names is drawn as
// a rectangle in its tint. The colours of a style are multiplied by the
// widget's tint.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/Math.h"

namespace engine {

struct PictureStyle {
    enum class Kind {
        Rect,    // the rectangle in `fill`
        Disc,    // an ellipse filling the rectangle, in `fill`
        Ring,    // the ellipse in `fill`, and a ring in `line` from `inner` of the radius out
        Button,  // a round button: a disc in `fill` ringed in `line` with its label in `text`;
                 // wider than 1.6 times its height (or a `card`), a rounded bar instead,
                 // lighter at the top, framed in `line`. Both cast a soft shadow and are
                 // drawn pressed (darker, sunk onto their shadow) while a finger holds
                 // them. The label is left out when the widget's object has a text of its own
        Panel,   // a rounded rectangle in `fill` framed in `line`, with a soft shadow
        Label,   // only the label, in `text`
        Star,    // a five-pointed star in `fill` framed in `line`, point up, with a soft shadow
        Shape,   // `shapes`: a small vector drawing in a square fitted in the middle of the rectangle
    };
    // One part of a drawn shape, in the units of its square: 0..1 from the
    // bottom left, y up. Polygons are cut into triangles when the table is
    // read; the interface only places them.
    struct Part {
        enum class Kind { Polygon, Circle, Line, Box };
        Kind kind = Kind::Polygon;
        std::vector<Vec2> points;     // Polygon: the outline (any turn, not crossing itself); Line: the path
        std::vector<Vec2> triangles;  // Polygon: three points each
        Vec2 centre{0.5f, 0.5f};      // Circle
        float radius = 0.5f;          // Circle; Box: its corners
        float inner = 0;              // Circle: a ring from this part of the radius out (0: a disc)
        float width = 0.08f;          // Line
        float box[4] = {0, 0, 1, 1};  // Box: left, bottom, right, top
        Color fill = Color::white();
    };
    Kind kind = Kind::Rect;
    Color fill = Color::white();
    Color line = Color::white();
    Color text = Color::white();
    float inner = 0.9f;  // Ring and Button: the part of the radius inside the ring
    std::string label;   // Button and Label: empty for the label made from the picture's name
    bool card = false;     // Button: a rounded rectangle whatever its shape (a level card)
    bool padlock = false;  // Button: a padlock over it while it cannot be pressed
    std::vector<Part> shapes;  // Shape: drawn in order
    std::string icon;          // Button: a picture of the Shape style drawn on it instead of the label

    // The style's own colours, before the data changes any.
    static PictureStyle defaults(Kind kind);
    // Cuts a simple polygon (no side crossing another, either turn) into
    // triangles, three points each; none when it has fewer than three points
    // or crosses itself.
    static std::vector<Vec2> triangulate(std::vector<Vec2> outline);
    // The label shown for `picture`: `label`, else the picture's name after
    // its first '_' (the whole name without one), in capitals, with spaces
    // for underscores ("btn_next_level" -> "NEXT LEVEL").
    std::string labelFor(const std::string& picture) const;
};

class PictureStyles {
public:
    // Reads a table (the contents of `file`). A broken entry is left out with
    // an error in `errors` naming the file, the entry and what is wrong; the
    // rest is kept.
    static PictureStyles parse(const nlohmann::json& data, const std::string& file, std::vector<std::string>& errors);
    // The style `picture` is drawn in, or nullptr (a rectangle in the tint).
    const PictureStyle* find(const std::string& picture) const;
    size_t size() const { return styles_.size(); }

    // The colour-blind palette: the table's "colourBlind" list of swaps,
    //   "colourBlind": [{"from": "#d03030", "to": "#d55e00"}, ...]
    // Each kind colour of the interface ("from", matched within 2 % a
    // channel) is drawn in a colour that people with any of the three kinds
    // of colour blindness tell apart ("to"), keeping the tint's own alpha.
    // While the player's setting is on, every widget tint goes through it:
    // images, texts, the minimap's icons, the markers, the bars.
    struct Swap {
        Color from, to;
    };
    const std::vector<Swap>& swaps() const { return swaps_; }
    // `c` as the palette draws it (unchanged when no swap matches).
    Color swapped(const Color& c) const;
    // The player's setting (PlayerSettings).
    static bool colourBlind() { return colourBlind_; }
    static void setColourBlind(bool on) { colourBlind_ = on; }

private:
    struct Entry {
        std::string key;
        bool prefix = false;
        PictureStyle style;
    };
    std::vector<Entry> styles_;
    // Pictures already looked up, each with its entry (-1 for none): the
    // interface asks for every picture of every frame.
    mutable std::unordered_map<std::string, int> resolved_;
    std::vector<Swap> swaps_;
    static inline bool colourBlind_ = false;
};

}  // namespace engine
