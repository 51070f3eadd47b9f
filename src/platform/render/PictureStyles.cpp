/*
 * Turns the picture table's JSON into drawing styles and answers which style a picture name gets.
 * PictureStyles::parse() starts an entry from PictureStyle::defaults(), lets its keys overwrite
 * that, and sends the parts of a drawn shape through readPart(), which has triangulate() cut
 * polygons while the table is read. Problems become text in the caller's error list, and only
 * entries without any are stored. After that find() matches names against the stored entries and
 * remembers the answer, while swapped() applies the colour swaps read from the same table.
 */
#include "platform/render/PictureStyles.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/Reflection.h"

namespace engine {

namespace {

using Kind = PictureStyle::Kind;

// The spelling must match exactly, capitals included. The names are written out again in the error
// text for an unknown style in parse(), so a new style has to be added in both places.
const std::pair<const char*, Kind> kKinds[] = {
    {"rect", Kind::Rect},     {"disc", Kind::Disc},   {"ring", Kind::Ring},
    {"button", Kind::Button}, {"panel", Kind::Panel}, {"label", Kind::Label},
    {"star", Kind::Star},     {"shape", Kind::Shape},
};

// Reads a point [x, y] of a shape.
bool readPoint(const nlohmann::json& v, Vec2& out) {
    // The types are checked first because get<float>() throws on a string or a list. `out` is
    // written only on success.
    if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number()) return false;
    out = {v[0].get<float>(), v[1].get<float>()};
    return true;
}

// Twice the signed area of the triangle o, a, b: above 0 when the path turns left, below 0 when it
// turns right, 0 when the three are in line. (0,0), (1,0), (0,1) gives 1. The geometry below rests
// on this sign.
float cross(Vec2 o, Vec2 a, Vec2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// The look of the engine's widgets: dark translucent insides, light edges.
constexpr Color kDark{0.12f, 0.14f, 0.18f, 0.72f};
constexpr Color kLight{0.92f, 0.94f, 0.97f, 0.95f};
constexpr Color kPanelFill{0.13f, 0.15f, 0.19f, 0.9f};
constexpr Color kPanelLine{0.75f, 0.8f, 0.88f, 0.9f};

// Collects the errors of the colour reader for one key of one entry.
class EntryContext : public LoadContext {
public:
    explicit EntryContext(std::string where) : where_(std::move(where)) {}
    // Puts the place in front, so that a message reads on its own once parse() has moved it to the
    // caller's list.
    void error(const std::string& message) override { errors_.push_back(where_ + ": " + message); }
    void deferLink(const std::string&, std::function<std::string(GameObject*)>) override {}
    std::vector<std::string>& errors() { return errors_; }

private:
    std::string where_;
    std::vector<std::string> errors_;
};

}  // namespace

PictureStyle PictureStyle::defaults(Kind kind) {
    PictureStyle s;
    s.kind = kind;
    switch (kind) {
        case Kind::Rect:
        case Kind::Disc: break;
        // The inside starts clear, so only the band shows unless the data gives a fill.
        case Kind::Ring: s.fill = Color::clear(); break;
        case Kind::Button:
            s.fill = kDark;
            s.line = s.text = kLight;
            break;
        case Kind::Panel:
            s.fill = kPanelFill;
            s.line = kPanelLine;
            break;
        case Kind::Label: s.text = kLight; break;
        case Kind::Star: s.line = kLight; break;
        case Kind::Shape: break;
    }
    return s;
}

// Works on its own copy of the outline, which shrinks as corners are cut off. A square ends as two
// triangles, six points. An empty result means failure, and readPart() relies on that.
std::vector<Vec2> PictureStyle::triangulate(std::vector<Vec2> pts) {
    std::vector<Vec2> out;
    if (pts.size() < 3) return out;
    // Sides that are not neighbours must not meet.
    const size_t count = pts.size();
    for (size_t i = 0; i < count; ++i)
        for (size_t j = i + 2; j < count; ++j) {
            // The first and the last side share a corner, so they are neighbours although their
            // indices are far apart.
            if (i == 0 && j == count - 1) continue;
            const Vec2 a = pts[i], b = pts[(i + 1) % count], c = pts[j], d = pts[(j + 1) % count];
            const float d1 = cross(a, b, c), d2 = cross(a, b, d), d3 = cross(c, d, a), d4 = cross(c, d, b);
            // Two sides cross when the ends of each lie on opposite sides of the other. For (0,0),
            // (1,1), (1,0), (0,1) the first and third sides give d1 = -1, d2 = 1, d3 = 1, d4 = -1:
            // a crossing.
            if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return {};
        }
    // Counter-clockwise, then ear clipping: cut off a corner that turns left
    // and holds no other point, until three are left.
    float area = 0;
    // The sum is twice the signed area, negative for a clockwise outline. Only its sign is used:
    // the ear tests below take a left turn for an outward corner, which holds only
    // counter-clockwise.
    for (size_t i = 0; i < pts.size(); ++i) {
        const Vec2 a = pts[i], b = pts[(i + 1) % pts.size()];
        area += a.x * b.y - b.x * a.y;
    }
    if (area < 0) std::reverse(pts.begin(), pts.end());
    auto inside = [](Vec2 p, Vec2 a, Vec2 b, Vec2 c) {
        return cross(a, b, p) >= 0 && cross(b, c, p) >= 0 && cross(c, a, p) >= 0;
    };
    // Each pass takes one point away or returns, so the loop needs at most size - 3 passes; the
    // guard is a bound well above that.
    size_t guard = pts.size() * pts.size();
    while (pts.size() > 3 && guard-- > 0) {
        bool cut = false;
        for (size_t i = 0; i < pts.size(); ++i) {
            const size_t n = pts.size();
            const Vec2 a = pts[(i + n - 1) % n], b = pts[i], c = pts[(i + 1) % n];
            const float turn = cross(a, b, c);
            // A repeated point ends up here too, since its turn is 0.
            if (std::fabs(turn) < 1e-9f) {  // a straight corner: no triangle, only a point less
                pts.erase(pts.begin() + static_cast<long>(i));
                cut = true;
                break;
            }
            if (turn < 0) continue;  // a reflex corner
            bool empty = true;
            for (size_t j = 0; j < n && empty; ++j) {
                // inside() counts the border as inside, so the ear's own corners would always
                // block it.
                if (j == i || j == (i + n - 1) % n || j == (i + 1) % n) continue;
                empty = !inside(pts[j], a, b, c);
            }
            if (!empty) continue;
            out.insert(out.end(), {a, b, c});
            pts.erase(pts.begin() + static_cast<long>(i));
            cut = true;
            // The erase has shifted the indices, so the search starts again from the first point.
            break;
        }
        if (!cut) return {};  // the outline crosses itself
    }
    if (pts.size() != 3) return {};
    out.insert(out.end(), {pts[0], pts[1], pts[2]});
    return out;
}

std::string PictureStyle::labelFor(const std::string& picture) const {
    // A label given in the data is returned as written, without capitals. An empty one in the data
    // counts as none, and the label is then made from the name.
    if (!label.empty()) return label;
    size_t cut = picture.find('_');
    std::string rest = picture.substr(cut == std::string::npos ? 0 : cut + 1);
    // toupper() is undefined for negative values, which a plain char can hold for non-ASCII bytes,
    // hence the cast to unsigned char.
    for (char& ch : rest) ch = ch == '_' ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return rest;
}

namespace {
// Reads one part of a shape: {"polygon": [[x, y], ...]}, {"circle": [x, y, r], "inner": 0..1},
// {"line": [[x, y], ...], "width": w}, {"box": [left, bottom, right, top], "radius": r},
// each with an optional "fill" colour. The reason it is wrong, or empty.
std::string readPart(const nlohmann::json& v, PictureStyle::Part& part) {
    using PK = PictureStyle::Part::Kind;
    if (!v.is_object()) return "expected an object";
    int kinds = 0;
    for (const char* k : {"polygon", "circle", "line", "box"}) kinds += v.contains(k) ? 1 : 0;
    // With exactly one of them present, `kind` is set once and `points` is filled from a single
    // list.
    if (kinds != 1) return "needs one of polygon, circle, line or box";
    for (const auto& [k, x] : v.items()) {
        if (k == "polygon" || k == "line") {
            part.kind = k == "polygon" ? PK::Polygon : PK::Line;
            if (!x.is_array() || x.size() < (k == "polygon" ? 3u : 2u))
                return "\"" + k + "\" must be a list of at least " + (k == "polygon" ? "3" : "2") + " points [x, y]";
            for (const auto& p : x) {
                Vec2 q;
                if (!readPoint(p, q)) return "\"" + k + "\": expected a point [x, y], found " + p.dump();
                part.points.push_back(q);
            }
        } else if (k == "circle") {
            part.kind = PK::Circle;
            if (!x.is_array() || x.size() != 3 || !x[0].is_number() || !x[1].is_number() || !x[2].is_number() ||
                x[2].get<double>() <= 0)
                return "\"circle\" must be [x, y, radius] with a radius above 0, found " + x.dump();
            part.centre = {x[0].get<float>(), x[1].get<float>()};
            part.radius = x[2].get<float>();
        } else if (k == "box") {
            part.kind = PK::Box;
            bool ok = x.is_array() && x.size() == 4;
            // `ok` is tested before x[i], so a value that is no list of four is never indexed.
            for (size_t i = 0; ok && i < 4; ++i) ok = x[i].is_number();
            if (!ok || x[2].get<double>() <= x[0].get<double>() || x[3].get<double>() <= x[1].get<double>())
                return "\"box\" must be [left, bottom, right, top] with right above left and top above bottom, found " + x.dump();
            for (size_t i = 0; i < 4; ++i) part.box[i] = x[i].get<float>();
            // Part starts with a radius of 0.5, meant for circles; a box that names no radius gets
            // square corners instead.
            if (!v.contains("radius")) part.radius = 0;
        } else if (k == "fill") {
            EntryContext colour("fill");
            FieldCodec<Color>::load(part.fill, x, colour);
            // One reason is returned per part, so only the first colour error is passed on.
            if (!colour.errors().empty()) return colour.errors().front();
        } else if (k == "inner" || k == "width" || k == "radius") {
            if (!x.is_number() || x.get<double>() < 0 || (k == "inner" && x.get<double>() >= 1))
                return "\"" + k + "\" must be a number" + (k == "inner" ? " from 0 up to 1" : " of 0 or more") + ", found " + x.dump();
            (k == "inner" ? part.inner : k == "width" ? part.width : part.radius) = x.get<float>();
        } else {
            return "unknown key \"" + k + "\" (a shape has polygon, circle, line or box, and fill, inner, width, radius)";
        }
    }
    if (part.kind == PK::Polygon) {
        part.triangles = PictureStyle::triangulate(part.points);
        if (part.triangles.empty()) return "\"polygon\" crosses itself";
    }
    return {};
}
}  // namespace

PictureStyles PictureStyles::parse(const nlohmann::json& data, const std::string& file, std::vector<std::string>& errors) {
    PictureStyles out;
    // Returns before "colourBlind" is looked at: a table without a picture list yields no swaps
    // either.
    if (!data.is_object() || !data.contains("pictures") || !data["pictures"].is_array()) {
        errors.push_back(file + ": expected an object with a \"pictures\" array");
        return out;
    }
    const nlohmann::json& list = data["pictures"];
    for (size_t i = 0; i < list.size(); ++i) {
        const nlohmann::json& p = list[i];
        std::string where = file + ": picture " + std::to_string(i);
        // Holds `where` by reference, so messages made after the key is appended to it name the
        // entry as well as its number.
        auto fail = [&](const std::string& what) { errors.push_back(where + ": " + what); };
        if (!p.is_object()) {
            fail("expected an object");
            continue;
        }
        const bool byName = p.contains("name"), byPrefix = p.contains("prefix");
        // Equal means both are given or neither is.
        if (byName == byPrefix) {
            fail("needs either a \"name\" or a \"prefix\"");
            continue;
        }
        const nlohmann::json& key = p[byName ? "name" : "prefix"];
        if (!key.is_string() || key.get<std::string>().empty()) {
            fail(std::string("\"") + (byName ? "name" : "prefix") + "\" must be a text that is not empty");
            continue;
        }
        where += " (\"" + key.get<std::string>() + "\")";
        const Kind* kind = nullptr;
        if (p.contains("style") && p["style"].is_string())
            for (const auto& [n, k] : kKinds)
                if (p["style"].get<std::string>() == n) kind = &k;
        if (!kind) {
            fail("\"style\" must be one of rect, disc, ring, button, panel, label, star, shape" +
                 (p.contains("style") ? ", found " + p["style"].dump() : std::string()));
            continue;
        }
        Entry e;
        e.key = key.get<std::string>();
        e.prefix = byPrefix;
        e.style = PictureStyle::defaults(*kind);
        // A bad key does not stop the loop, so the errors of all keys of an entry are reported in
        // one go; the entry is dropped afterwards.
        bool ok = true;
        for (const auto& [k, v] : p.items()) {
            if (k == "name" || k == "prefix" || k == "style") continue;
            EntryContext ctx(where + ", \"" + k + "\"");
            if (k == "fill" || k == "line" || k == "text") {
                FieldCodec<Color>::load(k == "fill" ? e.style.fill : k == "line" ? e.style.line : e.style.text, v, ctx);
            } else if (k == "inner") {
                if (!v.is_number() || v.get<double>() < 0 || v.get<double>() >= 1) ctx.error("expected a number from 0 up to 1, found " + v.dump());
                else e.style.inner = v.get<float>();
            } else if (k == "card" || k == "padlock") {
                if (!v.is_boolean()) ctx.error(std::string("expected true or false, found ") + v.dump());
                else (k == "card" ? e.style.card : e.style.padlock) = v.get<bool>();
            } else if (k == "shapes") {
                // Only "shapes" is checked against the style. The other keys are stored for any
                // style, whether or not it uses them.
                if (*kind != Kind::Shape) ctx.error("only a picture of the shape style has shapes");
                else if (!v.is_array()) ctx.error(std::string("expected a list of shapes, found ") + jsonTypeName(v));
                else
                    for (size_t n = 0; n < v.size(); ++n) {
                        PictureStyle::Part part;
                        std::string bad = readPart(v[n], part);
                        // The remaining parts are still read for their errors, but one bad part
                        // costs the whole entry.
                        if (!bad.empty()) ctx.error("shape " + std::to_string(n) + ": " + bad);
                        else e.style.shapes.push_back(std::move(part));
                    }
            } else if (k == "icon") {
                if (!v.is_string() || v.get<std::string>().empty()) ctx.error(std::string("expected the name of a picture, found ") + v.dump());
                else e.style.icon = v.get<std::string>();
            } else if (k == "label") {
                if (!v.is_string()) ctx.error(std::string("expected a text, found ") + jsonTypeName(v));
                else e.style.label = v.get<std::string>();
            } else {
                ctx.error("unknown key (a picture has name or prefix, style, fill, line, text, inner, label, card, padlock, icon and shapes)");
            }
            // Moving the texts out leaves the list its length, so the empty() test on the next
            // line still tells whether there were errors.
            for (std::string& m : ctx.errors()) errors.push_back(std::move(m));
            ok = ok && ctx.errors().empty();
        }
        if (!ok) continue;
        bool taken = false;
        // The same text may stand once as a name and once as a prefix. Of two equal entries the
        // first stays; an entry dropped for errors does not block a later one with its key.
        for (const Entry& o : out.styles_) taken = taken || (o.key == e.key && o.prefix == e.prefix);
        if (taken) {
            fail(std::string("the ") + (byName ? "name" : "prefix") + " is already in the table");
            continue;
        }
        out.styles_.push_back(std::move(e));
    }
    if (data.contains("colourBlind")) {
        const nlohmann::json& list = data["colourBlind"];
        if (!list.is_array()) {
            errors.push_back(file + ": \"colourBlind\" must be a list of swaps {\"from\": colour, \"to\": colour}, found " +
                             jsonTypeName(list));
            return out;
        }
        for (size_t i = 0; i < list.size(); ++i) {
            const nlohmann::json& sw = list[i];
            const std::string where = file + ": colour-blind swap " + std::to_string(i);
            // The size test turns away extra keys, so a misspelt addition is reported rather than
            // ignored.
            if (!sw.is_object() || !sw.contains("from") || !sw.contains("to") || sw.size() != 2) {
                errors.push_back(where + ": expected {\"from\": colour, \"to\": colour}, found " + sw.dump());
                continue;
            }
            Swap swap;
            EntryContext from(where + ", \"from\""), to(where + ", \"to\"");
            FieldCodec<Color>::load(swap.from, sw["from"], from);
            FieldCodec<Color>::load(swap.to, sw["to"], to);
            for (std::string& m : from.errors()) errors.push_back(std::move(m));
            for (std::string& m : to.errors()) errors.push_back(std::move(m));
            // Both colours are read before this, so errors in either are reported together, and a
            // half-read swap is never stored.
            if (from.errors().empty() && to.errors().empty()) out.swaps_.push_back(swap);
        }
    }
    return out;
}

// The first matching swap wins and its result is not matched again, so swaps do not chain and
// their order counts where ranges overlap. With a red of 208 of 255 in `from`, 213 still matches
// (5/255 = 0.0196) and 214 does not (0.0235). Alpha plays no part in the match.
Color PictureStyles::swapped(const Color& c) const {
    constexpr float kNear = 0.02f;
    for (const Swap& s : swaps_)
        if (std::fabs(c.r - s.from.r) <= kNear && std::fabs(c.g - s.from.g) <= kNear && std::fabs(c.b - s.from.b) <= kNear)
            return {s.to.r, s.to.g, s.to.b, c.a};
    return c;
}

// Keeps an index into `styles_` rather than a pointer, so the remembered answers stay right when
// the table is copied or moved. A miss is remembered as -1, which spares the search next time as
// well.
const PictureStyle* PictureStyles::find(const std::string& picture) const {
    auto it = resolved_.find(picture);
    if (it == resolved_.end()) {
        int best = -1;
        for (size_t i = 0; i < styles_.size(); ++i) {
            const Entry& e = styles_[i];
            if (!e.prefix) {
                if (e.key == picture) {
                    // An exact name beats any prefix found so far, wherever it stands in the
                    // table, and ends the search. Otherwise the longest prefix is kept: with
                    // "btn_" and "btn_level_", "btn_level_3" takes the second.
                    best = static_cast<int>(i);
                    break;
                }
            } else if (picture.compare(0, e.key.size(), e.key) == 0 &&
                       (best < 0 || e.key.size() > styles_[size_t(best)].key.size())) {
                best = static_cast<int>(i);
            }
        }
        it = resolved_.emplace(picture, best).first;
    }
    return it->second < 0 ? nullptr : &styles_[size_t(it->second)].style;
}

}  // namespace engine
