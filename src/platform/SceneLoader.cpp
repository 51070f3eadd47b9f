// Scenes and templates as data (docs/DATA_FORMAT.md describes the format).
//
// A file is built in two passes: objects and components first (held
// inactive, no callbacks), then the links between them. Any error leaves
// nothing behind: the staged objects are freed without callbacks and the
// running scene stays.
#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Time.h"
#include "platform/Trace.h"

namespace engine {

namespace {
std::string lineAndColumn(const std::string& text, size_t byte) {
    size_t line = 1, col = 1;
    for (size_t i = 0; i < text.size() && i + 1 < byte; ++i) {
        if (text[i] == '\n') { ++line; col = 1; }
        else ++col;
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(col);
}

// Checked against each key of an object description, so a misspelt one such as "postion" becomes
// an error and isn't silently ignored.
const std::set<std::string, std::less<>> kObjectKeys = {"name", "tag", "layer", "active", "position", "rotation",
                                                        "scale", "components", "children", "template", "overrides"};
}  // namespace

// Serves one file or one block of data: build first, then call finish(), then either take roots()
// or report the errors and call discard(). The builder has no destructor that frees objects, so
// they outlive it, and leaving out discard() after a failure would leave staged objects behind.
class SceneBuilder : public LoadContext {
public:
    SceneBuilder(Engine& e, std::string file) : e_(e), file_(std::move(file)) {}

    // Builds every object of `objects` (an array) as staged roots.
    void buildRoots(const json& objects) {
        if (!objects.is_array()) {
            // No object has been reached yet, so the message names only the file.
            where_.clear();
            error("\"objects\" must be an array");
            return;
        }
        for (size_t i = 0; i < objects.size(); ++i) {
            GameObject* g = buildObject(objects[i], nullptr, "");
            if (g) roots_.push_back(g);
        }
    }

    // The object also goes into roots_, where finish() finds it for links that begin with its name
    // and discard() finds it for freeing. A null result means an error has been recorded.
    GameObject* buildSingle(const json& object) {
        GameObject* g = buildObject(object, nullptr, "");
        if (g) roots_.push_back(g);
        return g;
    }

    // Resolves the deferred links; true when the whole file is sound.
    bool finish() {
        // Links are looked up even if building left errors, so one attempt lists both kinds of
        // problem.
        for (size_t i = 0; i < deferred_.size(); ++i) {
            Deferred& d = deferred_[i];
            where_ = d.where;
            GameObject* target = nullptr;
            if (!resolve(d.link, d.base, target)) continue;
            // The field's own code decides whether the target suits it: an empty text means
            // accepted, any other text becomes an error with the link in front. For an empty link
            // the target is null.
            std::string err = d.apply(target);
            if (!err.empty()) error("link '" + d.link + "': " + err);
        }
        deferred_.clear();
        return errors_.empty();
    }

    void error(const std::string& message) override {
        std::string line = file_;
        if (!where_.empty()) line += ": " + where_;
        line += ": " + message;
        errors_.push_back(line);
    }

    // Copies the place and the handle now, because both where_ and current_ change as soon as the
    // walk reaches the next field or object.
    void deferLink(const std::string& link, std::function<std::string(GameObject*)> apply) override {
        deferred_.push_back({link, where_, current_ ? current_->handle() : Handle{}, std::move(apply)});
    }

    const std::vector<std::string>& errors() const { return errors_; }
    const std::vector<GameObject*>& roots() const { return roots_; }

    void discard() {
        for (GameObject* r : roots_)
            if (e_.resolveObject(r->handle())) e_.freeStaged(r);
        roots_.clear();
    }

private:
    // What a link needs once the walk has moved on: its text, the place to name in errors, the
    // object that relative paths start from, and the action that receives the target.
    struct Deferred {
        std::string link;
        std::string where;
        Handle base;
        std::function<std::string(GameObject*)> apply;
    };

    // Finds the target among the objects of this builder or, with "@", among the templates;
    // objects of the running scene can't be reached. For "Room/Lamp/Bulb", Room is matched against
    // roots_ and the loop then steps to Lamp and to Bulb. False means the link must not be
    // applied.
    bool resolve(const std::string& link, Handle baseHandle, GameObject*& out) {
        out = nullptr;
        if (link.empty()) return true;
        if (link[0] == '@') {
            std::string name = link.substr(1);
            // May load the template on the spot. That uses a separate builder, so where_ here
            // still names the field with the link, and the template's own errors go to the log
            // instead of this list.
            out = e_.loadTemplate(name);
            if (!out) {
                error("template '" + name + "' could not be loaded");
                return false;
            }
            return true;
        }
        GameObject* base = e_.resolveObject(baseHandle);
        std::string_view rest = link;
        Transform* at = nullptr;
        if (link == ".") {
            out = base;
            return base != nullptr;
        }
        if (link.rfind("./", 0) == 0 || link.rfind("../", 0) == 0) {
            if (!base) {
                error("relative link '" + link + "' has no object to start from");
                return false;
            }
            at = &base->transform();
            if (link.rfind("./", 0) == 0) rest = rest.substr(2);
        } else {
            // Without a slash, find() gives npos: the whole link becomes the head, `rest` becomes
            // empty and the root itself is the target.
            size_t slash = rest.find('/');
            std::string_view head = rest.substr(0, slash);
            for (GameObject* r : roots_)
                if (r->name() == head) { at = &r->transform(); break; }
            if (!at) {
                error("link '" + link + "' not found: no top-level object named '" + std::string(head) + "'");
                return false;
            }
            rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        }
        while (!rest.empty() && at) {
            size_t slash = rest.find('/');
            std::string_view seg = rest.substr(0, slash);
            rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
            // Blank parts are passed over, so "Room//Lamp" means Room/Lamp and "Room/" means Room.
            if (seg == "." || seg.empty()) continue;
            if (seg == "..") { at = at->parent(); continue; }
            // Looks at direct children only. If none has the name, `at` becomes null, which ends
            // the walk and leads to the error below.
            Transform* next = nullptr;
            for (Transform* c : at->children())
                if (c->gameObject().name() == seg) { next = c; break; }
            at = next;
        }
        if (!at) {
            error("link '" + link + "' not found");
            return false;
        }
        out = &at->gameObject();
        return true;
    }

    static std::string childPath(const std::string& parentPath, const std::string& name) {
        return parentPath.empty() ? name : parentPath + "/" + name;
    }

    void setWhere(const std::string& path, const std::string& comp = "", const std::string& field = "") {
        where_ = "object '" + path + "'";
        if (!comp.empty()) where_ += ", component " + comp;
        if (!field.empty()) where_ += ", field '" + field + "'";
    }

    // Makes one object, fills it and then calls itself for each child. The parent must exist
    // first, because a child is created under its transform; parentPath only serves the error
    // texts. Returning null stops this branch, while the caller goes on with the siblings.
    GameObject* buildObject(const json& j, Transform* parent, const std::string& parentPath) {
        if (!j.is_object()) {
            where_ = parentPath.empty() ? "" : "under '" + parentPath + "'";
            error(std::string("expected an object description, found ") + jsonTypeName(j));
            return nullptr;
        }
        std::string name = j.value("name", std::string());
        if (j.contains("name") && !j["name"].is_string()) {
            setWhere(childPath(parentPath, "?"));
            error("\"name\" must be a text");
            name.clear();
        }
        GameObject* g = nullptr;
        if (j.contains("template")) {
            const json& t = j["template"];
            if (!t.is_string()) {
                setWhere(childPath(parentPath, name.empty() ? "?" : name));
                error("\"template\" must be a template name");
                return nullptr;
            }
            std::string tname = t.get<std::string>();
            // The template's data goes through this same method in another builder, so a template
            // may itself be made from templates.
            GameObject* tpl = e_.loadTemplate(tname);
            if (!tpl) {
                setWhere(childPath(parentPath, name.empty() ? tname : name));
                error("template '" + tname + "' could not be loaded");
                return nullptr;
            }
            // Makes a copy because loadTemplate() hands out the one shared object that later uses
            // are cloned from too. What is set below must touch the copy alone.
            g = e_.cloneStaged(*tpl, parent);
            if (!name.empty()) g->setName(name);
        } else {
            if (name.empty()) {
                setWhere(childPath(parentPath, "?"));
                error("every object needs a \"name\"");
                name = "?";
            }
            g = e_.newObjectRaw(name, parent, true);
        }
        // Taken from the object and not from the data, since a template may have supplied the
        // name.
        const std::string path = childPath(parentPath, g->name());
        setWhere(path);
        for (auto it = j.begin(); it != j.end(); ++it)
            if (!kObjectKeys.count(it.key())) error("unknown key \"" + it.key() + "\"");
        current_ = g;

        if (j.contains("tag")) {
            if (j["tag"].is_string()) g->setTag(j["tag"].get<std::string>());
            else error("\"tag\" must be a text");
        }
        if (j.contains("layer")) {
            const json& l = j["layer"];
            const LayerTable& table = e_.layers();
            if (l.is_number_integer() && l.get<int>() >= 0 && l.get<int>() < LayerTable::kMaxLayers) {
                g->setLayer(l.get<int>());
            } else if (l.is_string() && table.index(l.get<std::string>()) >= 0) {
                g->setLayer(table.index(l.get<std::string>()));
            } else {
                error("\"layer\" must be 0 to 31 or a layer name of layers.json (" + table.namesList() + "), not " +
                      l.dump());
            }
        }
        if (j.contains("active")) {
            if (j["active"].is_boolean()) g->activeSelf_ = j["active"].get<bool>();
            else error("\"active\" must be true or false");
        }
        Transform& t = g->transform();
        if (j.contains("position")) {
            Vec3 p;
            if (loadFloats(j["position"], &p.x, 3, *this)) t.setLocalPosition(p);
        }
        if (j.contains("rotation")) {
            Vec3 r;
            // The data gives three angles but the transform takes a quaternion, hence the
            // conversion.
            if (loadFloats(j["rotation"], &r.x, 3, *this)) t.setLocalRotation(Quat::euler(r));
        }
        if (j.contains("scale")) {
            Vec3 s;
            if (loadFloats(j["scale"], &s.x, 3, *this)) t.setLocalScale(s);
        }
        if (j.contains("components")) {
            const json& cs = j["components"];
            if (!cs.is_array()) error("\"components\" must be an array");
            else
                for (const json& c : cs) buildComponent(g, c, path);
        }
        // The order matters: components listed in the data can be overridden, while objects under
        // "children" don't exist yet and so can't be named in an override path.
        if (j.contains("overrides")) applyOverrides(g, j["overrides"], path);
        if (j.contains("children")) {
            const json& ch = j["children"];
            setWhere(path);
            if (!ch.is_array()) error("\"children\" must be an array");
            else
                for (const json& c : ch) buildObject(c, &g->transform(), path);
        }
        return g;
    }

    // Gives up early only where no component can be made: no type text, an unknown type, an
    // abstract one, or the transform. Later problems are recorded with the component in place, so
    // its fields are still checked.
    void buildComponent(GameObject* g, const json& c, const std::string& path) {
        setWhere(path);
        current_ = g;
        if (!c.is_object() || !c.contains("type") || !c["type"].is_string()) {
            error("a component needs a \"type\" text");
            return;
        }
        std::string type = c["type"].get<std::string>();
        const ClassInfo* info = ClassRegistry::find(type);
        if (!info) {
            error("unknown component type '" + type + "'");
            return;
        }
        if (!info->create) {
            error("component type '" + type + "' cannot be created (abstract)");
            return;
        }
        if (type == "Transform") {
            error("the transform is given by \"position\", \"rotation\" and \"scale\"");
            return;
        }
        // Added before its fields are read, because load() writes straight into the component.
        Component* comp = e_.addComponentRaw(g, *info);
        for (auto it = c.begin(); it != c.end(); ++it)
            if (it.key() != "type" && it.key() != "fields" && it.key() != "enabled") {
                setWhere(path, type);
                error("unknown key \"" + it.key() + "\"");
            }
        if (c.contains("enabled")) {
            if (auto* b = dynamic_cast<Behaviour*>(comp); b && c["enabled"].is_boolean()) b->enabled_ = c["enabled"].get<bool>();
            else { setWhere(path, type); error("\"enabled\" must be true or false"); }
        }
        if (c.contains("fields")) applyFields(*comp, c["fields"], path);
    }

    void applyFields(Component& comp, const json& fields, const std::string& path) {
        const std::string& type = comp.className();
        if (!fields.is_object()) {
            setWhere(path, type);
            error("\"fields\" must be an object");
            return;
        }
        for (auto it = fields.begin(); it != fields.end(); ++it) {
            // Set anew for each field, since errors from load() and links it defers both carry
            // this text.
            setWhere(path, type, it.key());
            current_ = &comp.gameObject();
            const FieldInfo* f = comp.classInfo().findField(it.key());
            if (!f) {
                error("unknown field of " + type);
                continue;
            }
            f->load(comp, it.value(), *this);
        }
    }

    // "Component.field" or "Child/Path:Component.field" -> value.
    void applyOverrides(GameObject* root, const json& ov, const std::string& path) {
        // Keys have the form of a path, a type and a field. "Arm:Light.range" sets range on the
        // Light of child Arm; "Light.range" has no colon, so objPath is empty and the root itself
        // is the target. An entry that fails is skipped after its error and doesn't hold up the
        // others.
        setWhere(path);
        if (!ov.is_object()) {
            error("\"overrides\" must be an object");
            return;
        }
        for (auto it = ov.begin(); it != ov.end(); ++it) {
            const std::string& key = it.key();
            setWhere(path);
            size_t colon = key.find(':');
            std::string objPath = colon == std::string::npos ? "" : key.substr(0, colon);
            std::string rest = colon == std::string::npos ? key : key.substr(colon + 1);
            size_t dot = rest.find('.');
            if (dot == std::string::npos) {
                error("override \"" + key + "\" must read \"Component.field\" or \"Child/Path:Component.field\"");
                continue;
            }
            std::string type = rest.substr(0, dot), field = rest.substr(dot + 1);
            GameObject* target = root;
            if (!objPath.empty()) {
                Transform* t = root->transform().find(objPath);
                if (!t) {
                    error("override \"" + key + "\": no child '" + objPath + "'");
                    continue;
                }
                target = &t->gameObject();
            }
            // An unknown type isn't reported on its own: `comp` stays null and the missing
            // component error below covers both cases.
            const ClassInfo* info = ClassRegistry::find(type);
            Component* comp = nullptr;
            if (info)
                for (auto& c : target->components())
                    if (c->classInfo().isA(*info)) { comp = c.get(); break; }
            std::string tpath = objPath.empty() ? path : path + "/" + objPath;
            if (!comp) {
                error("override \"" + key + "\": '" + tpath + "' has no " + type + " component");
                continue;
            }
            const FieldInfo* f = comp->classInfo().findField(field);
            setWhere(tpath, type, field);
            if (!f) {
                error("unknown field of " + type);
                continue;
            }
            // A relative link given in an override starts at the overridden object, not at the
            // root of the copy.
            current_ = target;
            f->load(*comp, it.value(), *this);
        }
    }

    Engine& e_;
    std::string file_;
    // The place that error() puts between the file name and the message, and that deferLink()
    // saves for finish(). When empty, it is left out of the line.
    std::string where_;
    // The object whose data is being read. Null until the first one is built.
    GameObject* current_ = nullptr;
    std::vector<GameObject*> roots_;
    std::vector<Deferred> deferred_;
    std::vector<std::string> errors_;
};

// ---------------------------------------------------------------------------
namespace {
// Keeps a badly broken file from flooding the log: with 21 errors, 20 are printed, then "... and 1
// more errors", then the line with the total of 21. With 20 or fewer, the middle line is left out.
void reportErrors(const std::string& what, const std::vector<std::string>& errors) {
    const size_t shown = std::min<size_t>(errors.size(), 20);
    for (size_t i = 0; i < shown; ++i) Log::error(errors[i]);
    if (errors.size() > shown) Log::error("... and " + std::to_string(errors.size() - shown) + " more errors");
    Log::error(what + " not loaded: " + std::to_string(errors.size()) + " error(s)");
}
}  // namespace

// The copy stays staged, so a builder can go on changing it and can still free it if a later error
// turns up.
GameObject* Engine::cloneStaged(const GameObject& original, Transform* parent) {
    return cloneHierarchy(original, parent, nullptr, nullptr, /*keepStaged=*/true);
}

// Accepts 1 to 200 characters: ASCII letters and digits (other letters depend on the C locale),
// "_", "-", "/" and ".". A slash may stand only between parts, and ".." is refused anywhere, even
// in "a..b". So "levels/one.json" passes, while "/one", "one/" and "a//b" don't.
bool Engine::validAssetName(const std::string& n) {
    if (n.empty() || n.size() > 200 || n.front() == '/' || n.back() == '/') return false;
    if (n.find("..") != std::string::npos || n.find("//") != std::string::npos) return false;
    for (char c : n)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '/' || c == '.')) return false;
    return true;
}

// `err` must not be null, since failures write to it without a check. `out` is assigned only after
// the whole text has been parsed, so it keeps its old value on failure. Nothing is logged here;
// that is left to the caller.
bool Engine::readJsonFile(const std::string& relPath, json& out, std::string* err) const {
    std::string full = config_.assetsDir + "/" + relPath;
    // Opened as binary so that line ends aren't converted on the way in.
    std::ifstream in(full, std::ios::binary);
    if (!in) {
        *err = full + ": cannot open file";
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    // The text is kept as a whole because lineAndColumn() needs it to turn the parser's byte
    // position into a line.
    std::string text = ss.str();
    try {
        out = json::parse(text);
    } catch (const json::parse_error& e) {
        *err = full + ": not valid JSON at " + lineAndColumn(text, e.byte) + ": " + e.what();
        return false;
    }
    return true;
}

// Reads a template on first use and afterwards returns the same object, so callers must clone it
// before changing anything. A failure isn't remembered: the next call for that name tries the file
// again and logs its errors again.
GameObject* Engine::loadTemplate(const std::string& name) {
    auto it = templates_.find(name);
    if (it != templates_.end()) {
        if (GameObject* g = resolveObject(it->second)) return g;
        // The handle no longer resolves, so the object is gone. The entry is dropped and the file
        // is read once more.
        templates_.erase(it);
    }
    if (!validAssetName(name)) {
        Log::error("template name '" + name + "' is not a valid asset name");
        return nullptr;
    }
    std::string rel = "templates/" + name + ".json";
    json data;
    std::string err;
    if (!readJsonFile(rel, data, &err)) {
        Log::error(err);
        return nullptr;
    }
    SceneBuilder b(*this, config_.assetsDir + "/" + rel);
    GameObject* root = b.buildSingle(data);
    if (root) {
        // Mark as template before resolving links, so templates may refer to each other.
        std::vector<GameObject*> stack{root};
        // Visits the whole hierarchy, since each object carries its own flags.
        while (!stack.empty()) {
            GameObject* g = stack.back();
            stack.pop_back();
            g->template_ = true;
            g->staged_ = false;
            for (Transform* c : g->transform_->children_) stack.push_back(&c->gameObject());
        }
        // Must come before finish(). If A links to "@B" and B to "@A", loading A starts B, and B
        // then finds A in this map; without the entry the two would load each other without end.
        templates_[name] = root->handle();
    }
    if (!b.finish() || !root) {
        // Takes the early entry back before discard() frees the object, so the name can't lead to
        // a template that failed. erase() does nothing if no root was made.
        templates_.erase(name);
        reportErrors("template '" + name + "'", b.errors());
        b.discard();
        return nullptr;
    }
    return root;
}

// Fills a local list and stops at the first bad entry. The names of the scenes aren't checked for
// duplicates; sceneIndex() then finds the first.
bool Engine::loadSceneList() {
    json data;
    std::string err;
    if (!readJsonFile("scenes.json", data, &err)) {
        Log::error(err);
        return false;
    }
    const std::string file = config_.assetsDir + "/scenes.json";
    if (!data.is_object() || !data.contains("scenes") || !data["scenes"].is_array()) {
        Log::error(file + ": expected an object with a \"scenes\" array");
        return false;
    }
    std::vector<SceneEntry> list;
    for (size_t i = 0; i < data["scenes"].size(); ++i) {
        const json& s = data["scenes"][i];
        if (!s.is_object() || !s.contains("name") || !s["name"].is_string() || !s.contains("file") || !s["file"].is_string()) {
            Log::error(file + ": scene " + std::to_string(i) + " needs a \"name\" and a \"file\" text");
            return false;
        }
        std::string f = s["file"].get<std::string>();
        // Checked here because parseScene() later joins this text to the assets directory. Unlike
        // a template name, it is used as given, with no folder or ending added.
        if (!validAssetName(f)) {
            Log::error(file + ": scene " + std::to_string(i) + " has an invalid file name '" + f + "'");
            return false;
        }
        list.push_back({s["name"].get<std::string>(), f});
    }
    // Replaced only after all entries have passed, so a failed read leaves the former list in
    // place.
    sceneList_ = std::move(list);
    return true;
}

// Reads the table on first use and keeps it. layers_ is set before the file is read, so a missing
// or unreadable file leaves the default table in place for later calls as well, and its error is
// logged once instead of for each object built.
const LayerTable& Engine::layers() {
    if (layers_) return *layers_;
    layers_ = std::make_unique<LayerTable>();
    const std::string full = config_.assetsDir + "/layers.json";
    if (!std::ifstream(full)) return *layers_;  // no file: one layer that meets everything
    json data;
    std::string err;
    if (!readJsonFile("layers.json", data, &err)) {
        Log::error(err + " (every object stays on the one \"Default\" layer)");
        return *layers_;
    }
    std::vector<std::string> errors;
    *layers_ = LayerTable::parse(data, full, errors);
    // Errors inside the file don't discard the table; what parse() returned is still used.
    for (const auto& e : errors) Log::error(e);
    return *layers_;
}

// The position in the list is also the build index. Returns -1 for an unknown name, which callers
// must check before using it as an index.
int Engine::sceneIndex(std::string_view name) const {
    for (size_t i = 0; i < sceneList_.size(); ++i)
        if (sceneList_[i].name == name) return static_cast<int>(i);
    return -1;
}

// Only queues the request, so the calling code still has its scene when this returns. The name
// isn't looked up until processSceneLoads() gets to it, and an unknown one is logged then.
void Engine::loadScene(std::string_view name) { LoadRequest r;
    r.name = std::string(name);
    loads_.push_back(std::move(r)); }

// The list is read on demand, and again on later calls as long as it is empty. An index outside it
// is logged at once and nothing is queued.
void Engine::loadScene(int buildIndex) {
    if (sceneList_.empty()) loadSceneList();
    if (buildIndex < 0 || buildIndex >= static_cast<int>(sceneList_.size())) {
        Log::error("no scene at build index " + std::to_string(buildIndex));
        return;
    }
    loadScene(sceneList_[static_cast<size_t>(buildIndex)].name);
}

// The operation is shared: the caller watches it while the queue updates it. Having one is also
// what makes processSceneLoads() spread the work over several calls.
std::shared_ptr<AsyncOperation> Engine::loadSceneAsync(std::string_view name) {
    auto op = std::make_shared<AsyncOperation>();
    LoadRequest r;
    r.name = std::string(name);
    r.op = op;
    loads_.push_back(std::move(r));
    return op;
}

std::shared_ptr<AsyncOperation> Engine::loadSceneAsync(int buildIndex) {
    if (sceneList_.empty()) loadSceneList();
    if (buildIndex < 0 || buildIndex >= static_cast<int>(sceneList_.size())) {
        // The caller still gets an operation, already failed, and so needs no check for null.
        auto op = std::make_shared<AsyncOperation>();
        op->fail("no scene at build index " + std::to_string(buildIndex));
        Log::error(op->error());
        return op;
    }
    return loadSceneAsync(sceneList_[static_cast<size_t>(buildIndex)].name);
}

// First step of a load: finds the name in the list and reads its file into req.data without
// creating objects. On failure req.error holds the text and failLoad() logs it.
bool Engine::parseScene(LoadRequest& req) {
    if (sceneList_.empty()) loadSceneList();
    int idx = sceneIndex(req.name);
    if (idx < 0) {
        req.error = "no scene named '" + req.name + "' in the scene list";
        return false;
    }
    std::string err;
    if (!readJsonFile(sceneList_[static_cast<size_t>(idx)].file, req.data, &err)) {
        req.error = err;
        return false;
    }
    req.file = config_.assetsDir + "/" + sceneList_[static_cast<size_t>(idx)].file;
    return true;
}

// Second step: turns req.data into staged roots in req.staged. The running scene isn't touched, so
// a failure here needs only the staged objects removed. Top-level keys are checked before anything
// is built, and the first wrong one ends the attempt.
bool Engine::buildScene(LoadRequest& req) {
    const json& d = req.data;
    const std::string& file = req.file.empty() ? req.name : req.file;
    if (!d.is_object()) {
        req.error = file + ": a scene file is an object with \"objects\"";
        return false;
    }
    for (auto it = d.begin(); it != d.end(); ++it)
        if (it.key() != "scene" && it.key() != "settings" && it.key() != "objects") {
            req.error = file + ": unknown key \"" + it.key() + "\"";
            return false;
        }
    if (d.contains("settings")) {
        if (!d["settings"].is_object()) {
            req.error = file + ": \"settings\" must be an object";
            return false;
        }
        req.settings = d["settings"];
    }
    SceneBuilder b(*this, file);
    // A scene without "objects" counts as an empty scene, not as an error.
    b.buildRoots(d.contains("objects") ? d["objects"] : json::array());
    if (!b.finish()) {
        reportErrors("scene '" + req.name + "'", b.errors());
        b.discard();
        req.error = "scene '" + req.name + "' has errors (see the log)";
        // The detailed errors are in the log already, so failLoad() must not add this summary to
        // them.
        req.reported = true;
        return false;
    }
    // Copies the pointers out before the builder goes away; the objects stay staged until
    // switchTo().
    req.staged = b.roots();
    return true;
}

// Common end of failed loads. The operation receives the error even when it was logged before,
// since a caller that waits on it may not see the log.
void Engine::failLoad(LoadRequest& req) {
    if (!req.reported) Log::error(req.error);
    if (req.op) req.op->fail(req.error);
    if (Trace::enabled()) Trace::emit("scene_error", {{"name", req.name}, {"error", req.error}});
}

// Last step, run only after parsing and building have succeeded. The order is fixed: systems hear
// of the unload while the old objects still exist, the old roots are destroyed except persistent
// ones, systems get the new objects and settings while these are still staged, and only then are
// the objects unstaged. activeScene_ changes in between, so the new objects start under the new
// name.
void Engine::switchTo(LoadRequest& req) {
    for (auto& s : systems_) s->onSceneUnload();
    // Works on a copy, so that changes to roots_ during destruction can't upset the loop. An
    // object that is already gone by its turn is skipped by the handle check.
    std::vector<GameObject*> old = roots_;
    for (GameObject* r : old)
        if (resolveObject(r->handle()) && !r->persistent_) destroyNow(r);
    flushDestroyed();
    activeScene_ = req.name;
    if (Trace::enabled()) Trace::emit("scene", {{"name", req.name}, {"index", sceneIndex(req.name)}});
    for (auto& s : systems_) s->onSceneStaged(req.staged, req.settings);
    // Moved into a local list, so the request no longer refers to these objects while they are
    // being unstaged.
    auto staged = std::move(req.staged);
    req.staged.clear();
    for (GameObject* r : staged)
        if (resolveObject(r->handle())) unstage(r, true);
    for (auto& s : systems_) s->onSceneLoaded();
    // Comes last, so that whoever waits on the operation finds the scene fully in place.
    if (req.op) req.op->finish();
}

// Works on the front request only, so loads are finished in the order they were queued. Without an
// operation, all steps run in one call. With one, each call does a single step: the first parses
// and sets 0.3, the second builds and sets 0.9, the third switches scenes. The old scene runs on
// between those calls, and later requests wait.
void Engine::processSceneLoads() {
    if (loads_.empty()) return;
    LoadRequest& req = loads_.front();
    bool done = false;
    if (!req.op) {
        if (parseScene(req) && buildScene(req)) switchTo(req);
        else failLoad(req);
        done = true;
    } else if (req.stage == 0) {
        if (parseScene(req)) {
            req.stage = 1;
            req.op->setProgress(0.3f);
        } else {
            failLoad(req);
            done = true;
        }
    } else if (req.stage == 1) {
        if (buildScene(req)) {
            req.stage = 2;
            req.op->setProgress(0.9f);
        } else {
            failLoad(req);
            done = true;
        }
    } else {
        switchTo(req);
        done = true;
    }
    // A request leaves the queue when it has switched or failed; an unfinished one stays in front
    // with its stage and data for the next call.
    if (done) loads_.erase(loads_.begin());
}

// Does the whole load before returning and goes past the queue, so requests already waiting stay
// there and are carried out later.
bool Engine::openScene(std::string_view name) {
    LoadRequest req;
    req.name = std::string(name);
    if (parseScene(req) && buildScene(req)) {
        switchTo(req);
        return true;
    }
    failLoad(req);
    return false;
}

// Like openScene(), but for data already in memory. The label serves as scene name and as file
// name in errors; it needs no entry in the scene list, and the trace then shows index -1.
bool Engine::openSceneData(const json& data, const std::string& label) {
    LoadRequest req;
    req.name = label;
    req.data = data;
    req.file = label;
    if (buildScene(req)) {
        switchTo(req);
        return true;
    }
    failLoad(req);
    return false;
}

// Adds objects to the running scene without unloading anything. It accepts an array or a single
// object, and nothing is kept if any part has an error: the result is then empty, which is also
// what an empty array gives.
std::vector<GameObject*> Engine::spawnData(const json& objects, const std::string& label) {
    SceneBuilder b(*this, label);
    if (objects.is_array()) b.buildRoots(objects);
    else b.buildSingle(objects);
    if (!b.finish()) {
        reportErrors("'" + label + "'", b.errors());
        b.discard();
        return {};
    }
    std::vector<GameObject*> roots = b.roots();
    for (GameObject* r : roots) unstage(r, true);
    // Filled only after all roots are unstaged. Roots that no longer resolve by then are left out,
    // so the result can be shorter than the data.
    std::vector<GameObject*> out;
    for (GameObject* r : roots)
        if (resolveObject(r->handle())) out.push_back(r);
    return out;
}

}  // namespace engine
