// How the interface draws a widget's picture that has no picture file: the
// engine's drawn styles (a rectangle, a disc, a ring, a round labelled
// button, a framed panel, a label), chosen by picture name in a table, the
// assets' pictures.json (docs/DATA_FORMAT.md):
//
//   {"pictures": [{"prefix": "btn_", "style": "button"},
//                 {"name": "btn_pause", "style": "button", "label": "II"},
//                 {"prefix": "card_", "style": "button", "card": true, "padlock": true},
//                 {"name": "bar_back", "style": "rect", "fill": [0.1, 0.1, 0.12, 0.75]}]}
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
    };
    Kind kind = Kind::Rect;
    Color fill = Color::white();
    Color line = Color::white();
    Color text = Color::white();
    float inner = 0.9f;  // Ring and Button: the part of the radius inside the ring
    std::string label;   // Button and Label: empty for the label made from the picture's name
    bool card = false;     // Button: a rounded rectangle whatever its shape (a level card)
    bool padlock = false;  // Button: a padlock over it while it cannot be pressed

    // The style's own colours, before the data changes any.
    static PictureStyle defaults(Kind kind);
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
};

}  // namespace engine
