/*
 * Builds game objects from JSON descriptions and collects problems as text lines instead of
 * stopping at the first. buildRoots() or buildSingle() walks the data through buildObject(), which
 * creates or clones an object, passes its parts to buildComponent() and applyOverrides(), and
 * calls itself for nested objects. where_ and current_ follow that walk; error() and deferLink()
 * read them, so they must be set before a field loader is called. Links are only stored during the
 * walk and looked up in finish(), which therefore comes after building. When finish() returns
 * false, the staged objects are still there until discard() is called.
 */
#include "platform/SceneBuilder.h"

#include <algorithm>
#include <set>

#include "platform/Log.h"
#include "platform/ObjectStore.h"
#include "platform/SceneManager.h"

namespace engine {

namespace {
// How many levels the hierarchy under (and with) `root` has.
int hierarchyHeight(const Transform& root) {
    // Walks with its own stack rather than by recursion, so a tall hierarchy doesn't use up the
    // call stack. Each entry carries its level: a root, its child and a grandchild give 1, 2 and
    // 3, so the height is 3. A lone root gives 1.
    int height = 0;
    std::vector<std::pair<const Transform*, int>> open{{&root, 1}};
    while (!open.empty()) {
        auto [t, level] = open.back();
        open.pop_back();
        height = std::max(height, level);
        for (const Transform* c : t->children()) open.emplace_back(c, level + 1);
    }
    return height;
}

// buildObject() reports keys outside this set, so a key newly read there must be listed here too,
// or files that use it fail to load.
const std::set<std::string, std::less<>> kObjectKeys = {"name", "tag", "layer", "active", "position", "rotation",
                                                        "scale", "components", "children", "template", "overrides"};
}  // namespace

SceneBuilder::SceneBuilder(ObjectStore& objects, SceneManager& scenes, std::string file)
    : objects_(objects), scenes_(scenes), file_(std::move(file)) {}

// A null from buildObject() has already left an error, so skipping it here still makes finish()
// return false. The objects after it are built anyway, so one run can show their problems too.
void SceneBuilder::buildRoots(const json& objects) {
    if (!objects.is_array()) {
        where_.clear();
        error("\"objects\" must be an array");
        return;
    }
    for (size_t i = 0; i < objects.size(); ++i) {
        GameObject* g = buildObject(objects[i], nullptr, "");
        if (g) roots_.push_back(g);
    }
}

GameObject* SceneBuilder::buildSingle(const json& object) {
    GameObject* g = buildObject(object, nullptr, "");
    if (g) roots_.push_back(g);
    return g;
}

// Runs once the roots exist, so a link may name an object that stands later in the data. The
// result also covers errors of the building pass, and a failed link doesn't stop the ones after
// it.
bool SceneBuilder::finish() {
    for (size_t i = 0; i < deferred_.size(); ++i) {
        Deferred& d = deferred_[i];
        // Puts back the place noted when the link was read. where_ has moved on since, and errors
        // from resolve() would name the wrong field.
        where_ = d.where;
        GameObject* target = nullptr;
        if (!resolve(d.link, d.base, target)) continue;
        std::string err = d.apply(target);
        if (!err.empty()) error("link '" + d.link + "': " + err);
    }
    deferred_.clear();
    return errors_.empty();
}

// Records the problem and returns, so building goes on. A line reads like "file: object
// 'Room/Lamp', component Light, field 'range': message".
void SceneBuilder::error(const std::string& message) {
    std::string line = file_;
    if (!where_.empty()) line += ": " + where_;
    line += ": " + message;
    errors_.push_back(line);
}

// Notes the object by handle, not by pointer, so that resolve() can tell whether it still exists
// when the link is looked up.
void SceneBuilder::deferLink(const std::string& link, std::function<std::string(GameObject*)> apply) {
    deferred_.push_back({link, where_, current_ ? current_->handle() : Handle{}, std::move(apply)});
}

// Skips roots whose handles no longer resolve. Emptying the list makes a second call do nothing,
// while errors_ stays for report().
void SceneBuilder::discard() {
    for (GameObject* r : roots_)
        if (objects_.resolveObject(r->handle())) objects_.freeStaged(r);
    roots_.clear();
}

// An empty link succeeds with a null `out`, so `apply` must accept null. Otherwise a link starts
// at a template ("@name"), at the object that holds it (".", "./", "../") or at a top-level object
// of this builder, and the names after that are followed one level at a time. From Room/Door,
// "../Lamp/Bulb" goes Door, Room, Lamp, Bulb. Where siblings share a name, the first one wins.
bool SceneBuilder::resolve(const std::string& link, Handle baseHandle, GameObject*& out) {
    out = nullptr;
    if (link.empty()) return true;
    if (link[0] == '@') {
        std::string name = link.substr(1);
        std::string why;
        out = scenes_.loadTemplate(name, &why);
        if (!out) {
            error(why.empty() ? "template '" + name + "' could not be loaded" : why);
            return false;
        }
        return true;
    }
    GameObject* base = objects_.resolveObject(baseHandle);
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
        // Only "./" is cut off; a leading "../" stays, since the loop below takes the step up
        // itself.
        if (link.rfind("./", 0) == 0) rest = rest.substr(2);
    } else {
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
        if (seg == "." || seg.empty()) continue;
        // Stepping above a root makes `at` null, which ends the loop and is reported as not found.
        if (seg == "..") { at = at->parent(); continue; }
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

std::string SceneBuilder::childPath(const std::string& parentPath, const std::string& name) {
    return parentPath.empty() ? name : parentPath + "/" + name;
}

// Replaces the whole text, so leaving out `comp` or `field` also drops those of the previous
// place.
void SceneBuilder::setWhere(const std::string& path, const std::string& comp, const std::string& field) {
    where_ = "object '" + path + "'";
    if (!comp.empty()) where_ += ", component " + comp;
    if (!field.empty()) where_ += ", field '" + field + "'";
}

// Returns null only when no object was made. Other errors are recorded and the object is still
// built, so that its remaining parts get checked in the same run.
GameObject* SceneBuilder::buildObject(const json& j, Transform* parent, const std::string& parentPath) {
    if (!j.is_object()) {
        where_ = parentPath.empty() ? "" : "under '" + parentPath + "'";
        error(std::string("expected an object description, found ") + jsonTypeName(j));
        return nullptr;
    }
    std::string name;
    bool badName = false;
    if (auto n = j.find("name"); n != j.end()) {
        if (n->is_string()) {
            name = n->get<std::string>();
        } else {
            setWhere(childPath(parentPath, "?"));
            error(std::string("\"name\" must be a text, found ") + jsonTypeName(*n));
            badName = true;
        }
    }
    // The depth the new object would stand at; the loader and the copies
    // recurse through hierarchies, so data may not make them deeper than this.
    int depth = 1;
    for (Transform* p = parent; p; p = p->parent()) ++depth;
    // Used before anything is created. `height` counts the new object itself, hence the minus one:
    // under a parent at level 2, depth is 3, and a template 4 levels high would reach level 3 + 4
    // - 1 = 6.
    auto tooDeep = [&](int height, const std::string& label) {
        if (depth + height - 1 <= SceneManager::kMaxHierarchyDepth) return false;
        setWhere(childPath(parentPath, label));
        error("objects nested more than " + std::to_string(SceneManager::kMaxHierarchyDepth) +
              " deep (through \"children\" and templates)");
        return true;
    };
    GameObject* g = nullptr;
    if (j.contains("template")) {
        const json& t = j["template"];
        if (!t.is_string()) {
            setWhere(childPath(parentPath, name.empty() ? "?" : name));
            error("\"template\" must be a template name");
            return nullptr;
        }
        std::string tname = t.get<std::string>();
        std::string why;
        GameObject* tpl = scenes_.loadTemplate(tname, &why);
        if (!tpl) {
            setWhere(childPath(parentPath, name.empty() ? tname : name));
            error(why.empty() ? "template '" + tname + "' could not be loaded" : why);
            return nullptr;
        }
        if (tooDeep(hierarchyHeight(tpl->transform()), name.empty() ? tname : name)) return nullptr;
        g = objects_.cloneStaged(*tpl, parent);
        if (!name.empty()) g->setName(name);
    } else {
        if (name.empty()) {
            setWhere(childPath(parentPath, "?"));
            // A name of the wrong kind was reported above, so it isn't reported again as missing.
            // The placeholder lets the rest of the object be checked; the recorded error makes
            // finish() fail in any case.
            if (!badName) error("every object needs a \"name\"");
            name = "?";
        }
        if (tooDeep(1, name)) return nullptr;
        g = objects_.newObjectRaw(name, parent, true);
    }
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
        const LayerTable& table = scenes_.layers();
        // Compared as 64-bit values before the cast to int, so 4294967296 is refused and doesn't
        // wrap round to layer 0.
        if (l.is_number_integer() && l.get<int64_t>() >= 0 && l.get<int64_t>() < LayerTable::kMaxLayers) {
            g->setLayer(static_cast<int>(l.get<int64_t>()));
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
        // loadFloats() gets this builder to report through. When it returns false the transform
        // keeps the position it had.
        if (loadFloats(j["position"], &p.x, 3, *this)) t.setLocalPosition(p);
    }
    if (j.contains("rotation")) {
        Vec3 r;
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
    // Comes after the components, so an override can reach one just added, and before the
    // children, so its paths find only children that came with the template.
    if (j.contains("overrides")) applyOverrides(g, j["overrides"], path);
    if (j.contains("children")) {
        const json& ch = j["children"];
        // The steps above may have left where_ at a component field.
        setWhere(path);
        if (!ch.is_array()) error("\"children\" must be an array");
        else
            for (const json& c : ch) buildObject(c, &g->transform(), path);
    }
    return g;
}

void SceneBuilder::buildComponent(GameObject* g, const json& c, const std::string& path) {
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
    // An object has its transform from the start, so a second one must not be added.
    if (type == "Transform") {
        error("the transform is given by \"position\", \"rotation\" and \"scale\"");
        return;
    }
    // Errors from here on don't take the component away again; it stays on the staged object,
    // which discard() drops with its root.
    Component* comp = objects_.addComponentRaw(g, *info);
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

void SceneBuilder::applyFields(Component& comp, const json& fields, const std::string& path) {
    const std::string& type = comp.className();
    if (!fields.is_object()) {
        setWhere(path, type);
        error("\"fields\" must be an object");
        return;
    }
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        setWhere(path, type, it.key());
        // Must be set before load(), which may call deferLink(): relative links start at this
        // object.
        current_ = &comp.gameObject();
        const FieldInfo* f = comp.classInfo().findField(it.key());
        if (!f) {
            error("unknown field of " + type);
            continue;
        }
        f->load(comp, it.value(), *this);
    }
}

// Splits each key at the first colon and then at the first dot after it. "Arm.L/Hand:Light.range"
// gives the child path Arm.L/Hand, the type Light and the field range, so child names may hold
// dots but no colon. A bad entry is reported and the next ones still apply.
void SceneBuilder::applyOverrides(GameObject* root, const json& ov, const std::string& path) {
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
        const ClassInfo* info = ClassRegistry::find(type);
        // The named type may be a base class of the component; the first match is taken. An
        // unknown type leaves this null and gets the same error as a missing component.
        Component* comp = nullptr;
        if (info)
            for (auto& c : target->components())
                if (c->classInfo().isA(*info)) { comp = c.get(); break; }
        std::string tpath = objPath.empty() ? path : path + "/" + objPath;
        if (!comp) {
            error("override \"" + key + "\": '" + tpath + "' has no " + type + " component");
            continue;
        }
        // Looked up in the class of the component found, not in the class named, so fields of a
        // derived class can be overridden too.
        const FieldInfo* f = comp->classInfo().findField(field);
        setWhere(tpath, type, field);
        if (!f) {
            error("unknown field of " + type);
            continue;
        }
        current_ = target;
        f->load(*comp, it.value(), *this);
    }
}

// With 23 errors, 20 are printed, then "... and 3 more errors", then a line giving the total of
// 23. The list itself is kept.
void SceneBuilder::report(const std::string& what) const {
    const size_t shown = std::min<size_t>(errors_.size(), 20);
    for (size_t i = 0; i < shown; ++i) Log::error(errors_[i]);
    if (errors_.size() > shown) Log::error("... and " + std::to_string(errors_.size() - shown) + " more errors");
    Log::error(what + " not loaded: " + std::to_string(errors_.size()) + " error(s)");
}

}  // namespace engine
