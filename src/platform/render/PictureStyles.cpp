#include "platform/render/PictureStyles.h"

#include <cctype>

#include "platform/Reflection.h"

namespace engine {

namespace {

using Kind = PictureStyle::Kind;

const std::pair<const char*, Kind> kKinds[] = {
    {"rect", Kind::Rect},     {"disc", Kind::Disc},   {"ring", Kind::Ring},
    {"button", Kind::Button}, {"panel", Kind::Panel}, {"label", Kind::Label}, {"star", Kind::Star},
};

// The look of the engine's widgets: dark translucent insides, light edges.
constexpr Color kDark{0.12f, 0.14f, 0.18f, 0.72f};
constexpr Color kLight{0.92f, 0.94f, 0.97f, 0.95f};
constexpr Color kPanelFill{0.13f, 0.15f, 0.19f, 0.9f};
constexpr Color kPanelLine{0.75f, 0.8f, 0.88f, 0.9f};

// Collects the errors of the colour reader for one key of one entry.
class EntryContext : public LoadContext {
public:
    explicit EntryContext(std::string where) : where_(std::move(where)) {}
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
    }
    return s;
}

std::string PictureStyle::labelFor(const std::string& picture) const {
    if (!label.empty()) return label;
    size_t cut = picture.find('_');
    std::string rest = picture.substr(cut == std::string::npos ? 0 : cut + 1);
    for (char& ch : rest) ch = ch == '_' ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return rest;
}

PictureStyles PictureStyles::parse(const nlohmann::json& data, const std::string& file, std::vector<std::string>& errors) {
    PictureStyles out;
    if (!data.is_object() || !data.contains("pictures") || !data["pictures"].is_array()) {
        errors.push_back(file + ": expected an object with a \"pictures\" array");
        return out;
    }
    const nlohmann::json& list = data["pictures"];
    for (size_t i = 0; i < list.size(); ++i) {
        const nlohmann::json& p = list[i];
        std::string where = file + ": picture " + std::to_string(i);
        auto fail = [&](const std::string& what) { errors.push_back(where + ": " + what); };
        if (!p.is_object()) {
            fail("expected an object");
            continue;
        }
        const bool byName = p.contains("name"), byPrefix = p.contains("prefix");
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
            fail("\"style\" must be one of rect, disc, ring, button, panel, label, star" +
                 (p.contains("style") ? ", found " + p["style"].dump() : std::string()));
            continue;
        }
        Entry e;
        e.key = key.get<std::string>();
        e.prefix = byPrefix;
        e.style = PictureStyle::defaults(*kind);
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
            } else if (k == "label") {
                if (!v.is_string()) ctx.error(std::string("expected a text, found ") + jsonTypeName(v));
                else e.style.label = v.get<std::string>();
            } else {
                ctx.error("unknown key (a picture has name or prefix, style, fill, line, text, inner, label, card and padlock)");
            }
            for (std::string& m : ctx.errors()) errors.push_back(std::move(m));
            ok = ok && ctx.errors().empty();
        }
        if (!ok) continue;
        bool taken = false;
        for (const Entry& o : out.styles_) taken = taken || (o.key == e.key && o.prefix == e.prefix);
        if (taken) {
            fail(std::string("the ") + (byName ? "name" : "prefix") + " is already in the table");
            continue;
        }
        out.styles_.push_back(std::move(e));
    }
    return out;
}

const PictureStyle* PictureStyles::find(const std::string& picture) const {
    auto it = resolved_.find(picture);
    if (it == resolved_.end()) {
        int best = -1;
        for (size_t i = 0; i < styles_.size(); ++i) {
            const Entry& e = styles_[i];
            if (!e.prefix) {
                if (e.key == picture) {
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
