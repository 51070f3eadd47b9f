/*
 * Turns JSON from the assets folder into staged object trees and swaps them in for the running
 * scene. Load requests wait in the loads_ queue; processLoads takes the front one through
 * parseScene, buildScene and switchTo, or ends it in failLoad. openScene, openSceneData and
 * checkScene run the same steps on a local request, past the queue. Nothing of the running scene
 * is touched before switchTo, so a load that fails earlier leaves it in place. Templates are built
 * by the same SceneBuilder but stay in a cache, held by handle.
 */
#include "platform/SceneManager.h"

#include <algorithm>
#include <cctype>
#include <fstream>

#include "platform/Engine.h"
#include "platform/JsonFile.h"
#include "platform/Log.h"
#include "platform/ObjectStore.h"
#include "platform/SceneBuilder.h"
#include "platform/Trace.h"

namespace engine {


// The object store and the system list are kept as references, so both must outlive the manager.
// Paths are formed as assetsDir + "/" + name.
SceneManager::SceneManager(std::string assetsDir, ObjectStore& objects,
                           const std::vector<std::unique_ptr<System>>& systems)
    : assetsDir_(std::move(assetsDir)), objects_(objects), systems_(systems) {}

// Frees no game objects: templates and staged roots go only through freeTemplates and freeLoads,
// which need the object store to be alive still.
SceneManager::~SceneManager() = default;

void SceneManager::freeTemplates() {
    for (auto& t : templates_)
        if (GameObject* g = objects_.resolveObject(t.second)) objects_.freeStaged(g);
    templates_.clear();
}

// Frees what buildScene staged for loads that never reached switchTo. switchTo empties the staged
// list of its own request first, so live objects are not freed from here.
void SceneManager::freeLoads() {
    for (auto& l : loads_)
        for (GameObject* g : l.staged) objects_.freeStaged(g);
    loads_.clear();
}

// switchTo looks at the flag on roots only, so a child has to be moved to the top or it would go
// down with its parent. Null is ignored.
void SceneManager::keepAcrossLoads(GameObject* object) {
    if (!object) return;
    if (object->transform().parent()) {
        Log::warning("kept across loads: '" + object->name() + "' is moved to the top of the hierarchy");
        objects_.setParent(&object->transform(), nullptr, true);
    }
    object->persistent_ = true;
}

// Accepts "ui/button" and refuses "/ui", "ui/", "a//b" and "a..b"; two dots in a row are refused
// anywhere, not just as a path part.
bool SceneManager::validAssetName(const std::string& n) {
    if (n.empty() || n.size() > 200 || n.front() == '/' || n.back() == '/') return false;
    if (n.find("..") != std::string::npos || n.find("//") != std::string::npos) return false;
    // The cast matters: isalnum is undefined for a negative char, which bytes above 127 can be.
    for (char c : n)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '/' || c == '.')) return false;
    return true;
}

bool SceneManager::readJsonFile(const std::string& relPath, json& out, std::string* err) const {
    return engine::readJsonFile(assetsDir_ + "/" + relPath, out, err);
}

GameObject* SceneManager::loadTemplate(const std::string& name) { return loadTemplate(name, nullptr); }

// Cache first, then name, cycle and depth checks, then read and build. A failed template is not
// cached, so the next request reads the file again.
GameObject* SceneManager::loadTemplate(const std::string& name, std::string* why) {
    auto it = templates_.find(name);
    if (it != templates_.end()) {
        if (GameObject* g = objects_.resolveObject(it->second)) return g;
        // The handle no longer resolves, so the entry is dropped and the template is built anew
        // from its file.
        templates_.erase(it);
    }
    // The errors of the template itself are logged here; *why says what the
    // place that asked for it should report.
    auto refuse = [&](const std::string& reason, bool logIt) -> GameObject* {
        // The callers pass !why for problems of the asking place, so these are logged only if
        // nobody takes the reason. They pass false where the details are already in the log. *why
        // is filled either way.
        if (logIt) Log::error(reason);
        if (why) *why = reason;
        return nullptr;
    };
    if (!validAssetName(name)) return refuse("template name '" + name + "' is not a valid asset name", !why);
    // A template being built that asks for itself, directly or through
    // others, would be copied into itself without end.
    auto chain = [&](const std::string& last) {
        // If a holds b and b asks for a, the text reads "a -> b -> a".
        std::string s;
        for (const std::string& t : templateChain_) s += t + " -> ";
        return s + last;
    };
    if (std::find(templateChain_.begin(), templateChain_.end(), name) != templateChain_.end())
        return refuse("template '" + name + "' contains itself (" + chain(name) + ")", !why);
    // The chain holds the templates still being built, without this one: with 16 of them open, a
    // seventeenth is refused.
    if (templateChain_.size() >= static_cast<size_t>(kMaxTemplateDepth))
        return refuse("templates nested more than " + std::to_string(kMaxTemplateDepth) + " deep (" + chain(name) + ")",
                      !why);
    std::string rel = "templates/" + name + ".json";
    json data;
    std::string err;
    if (!readJsonFile(rel, data, &err)) {
        Log::error(err);
        return refuse("template '" + name + "' could not be loaded", false);
    }
    // The name is on the chain only while buildSingle runs, which is when nested requests must see
    // it. It is off again before finish, so a request made from there is not taken for nesting.
    templateChain_.push_back(name);
    SceneBuilder b(objects_, *this, assetsDir_ + "/" + rel);
    GameObject* root = b.buildSingle(data);
    templateChain_.pop_back();
    if (root) {
        // Mark as template before resolving links, so templates may refer to each other.
        objects_.makeTemplate(root);
        templates_[name] = root->handle();
    }
    // finish stands first so that it runs even when there is no root.
    if (!b.finish() || !root) {
        // The entry was made before finish, so it has to go before discard drops the objects it
        // refers to.
        templates_.erase(name);
        b.report("template '" + name + "'");
        b.discard();
        return refuse("template '" + name + "' could not be loaded", false);
    }
    return root;
}

// Entries gather in a local list that replaces sceneList_ only when all are good; one bad entry
// refuses the file and keeps the former list.
bool SceneManager::loadSceneList() {
    json data;
    std::string err;
    if (!readJsonFile("scenes.json", data, &err)) {
        Log::error(err);
        return false;
    }
    const std::string file = assetsDir_ + "/scenes.json";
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
        if (!validAssetName(f)) {
            Log::error(file + ": scene " + std::to_string(i) + " has an invalid file name '" + f + "'");
            return false;
        }
        list.push_back({s["name"].get<std::string>(), f});
    }
    sceneList_ = std::move(list);
    return true;
}

const LayerTable& SceneManager::layers() {
    if (layers_) return *layers_;
    // The table is created before the file is looked at, so a missing or broken file is not tried
    // again on later calls.
    layers_ = std::make_unique<LayerTable>();
    const std::string full = assetsDir_ + "/layers.json";
    if (!std::ifstream(full)) return *layers_;  // no file: one layer that meets everything
    json data;
    std::string err;
    if (!readJsonFile("layers.json", data, &err)) {
        Log::error(err + " (every object stays on the one \"Default\" layer)");
        return *layers_;
    }
    std::vector<std::string> errors;
    *layers_ = LayerTable::parse(data, full, errors);
    for (const auto& e : errors) Log::error(e);
    return *layers_;
}

// The first match wins if a name is listed twice.
int SceneManager::sceneIndex(std::string_view name) const {
    for (size_t i = 0; i < sceneList_.size(); ++i)
        if (sceneList_[i].name == name) return static_cast<int>(i);
    return -1;
}

// Only queues the request. The name is looked up in processLoads, so an unknown scene is reported
// then and not here.
void SceneManager::loadScene(std::string_view name) {
    LoadRequest r;
    r.name = std::string(name);
    loads_.push_back(std::move(r));
}

void SceneManager::loadScene(int buildIndex) {
    if (sceneList_.empty()) loadSceneList();
    if (buildIndex < 0 || buildIndex >= static_cast<int>(sceneList_.size())) {
        Log::error("no scene at build index " + std::to_string(buildIndex));
        return;
    }
    loadScene(sceneList_[static_cast<size_t>(buildIndex)].name);
}

std::shared_ptr<AsyncOperation> SceneManager::loadSceneAsync(std::string_view name) {
    auto op = std::make_shared<AsyncOperation>();
    LoadRequest r;
    r.name = std::string(name);
    r.op = op;
    loads_.push_back(std::move(r));
    return op;
}

// A bad index gives an operation that has already failed, not null, so the caller can handle both
// cases through the operation.
std::shared_ptr<AsyncOperation> SceneManager::loadSceneAsync(int buildIndex) {
    if (sceneList_.empty()) loadSceneList();
    if (buildIndex < 0 || buildIndex >= static_cast<int>(sceneList_.size())) {
        auto op = std::make_shared<AsyncOperation>();
        op->fail("no scene at build index " + std::to_string(buildIndex));
        Log::error(op->error());
        return op;
    }
    return loadSceneAsync(sceneList_[static_cast<size_t>(buildIndex)].name);
}

// Fills data and file, or error. An empty scene list is read first; if that fails the list stays
// empty and the next request tries again.
bool SceneManager::parseScene(LoadRequest& req) {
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
    req.file = assetsDir_ + "/" + sceneList_[static_cast<size_t>(idx)].file;
    return true;
}

// Fills staged and settings from data. Unknown top-level keys are errors, so a misspelt "objects"
// is reported instead of giving an empty scene; leaving "objects" out is allowed and gives one.
bool SceneManager::buildScene(LoadRequest& req) {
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
    SceneBuilder b(objects_, *this, file);
    b.buildRoots(d.contains("objects") ? d["objects"] : json::array());
    if (!b.finish()) {
        b.report("scene '" + req.name + "'");
        b.discard();
        req.error = "scene '" + req.name + "' has errors (see the log)";
        // The builder's report has logged the details, so failLoad and checkScene must not log the
        // summary as well.
        req.reported = true;
        return false;
    }
    // From here the request answers for these roots: they end in switchTo or in freeStaged.
    req.staged = b.roots();
    return true;
}

void SceneManager::failLoad(LoadRequest& req) {
    if (!req.reported) Log::error(req.error);
    if (req.op) req.op->fail(req.error);
    if (Trace::enabled()) Trace::emit("scene_error", {{"name", req.name}, {"error", req.error}});
}

// The order counts: systems hear of the unload while the old objects still exist, the old roots
// are destroyed and flushed, systems get the new roots while still staged, and only then are these
// unstaged. The operation finishes last, after onSceneLoaded.
void SceneManager::switchTo(LoadRequest& req) {
    for (auto& s : systems_) s->onSceneUnload();
    // By handle: a root's callbacks may destroy another root at once.
    std::vector<Handle> old;
    for (GameObject* r : objects_.roots()) old.push_back(r->handle());
    for (Handle h : old)
        if (GameObject* r = objects_.resolveObject(h); r && !r->keptAcrossLoads()) objects_.destroyNow(r);
    objects_.flushDestroyed();
    activeScene_ = req.name;
    if (Trace::enabled()) Trace::emit("scene", {{"name", req.name}, {"index", sceneIndex(req.name)}});
    for (auto& s : systems_) s->onSceneStaged(req.staged, req.settings);
    // Handles again, so a root that is gone by its turn is skipped.
    std::vector<Handle> staged;
    for (GameObject* r : req.staged) staged.push_back(r->handle());
    req.staged.clear();
    for (Handle h : staged)
        if (GameObject* r = objects_.resolveObject(h)) objects_.unstage(r, true);
    for (auto& s : systems_) s->onSceneLoaded();
    if (req.op) req.op->finish();
}

// Advances only the front request, so loads complete in the order they were asked for. A plain
// load does everything in one call; an async one needs three: parse (progress 0.3), build (0.9),
// switch.
void SceneManager::processLoads() {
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
    if (done) loads_.erase(loads_.begin());
}

bool SceneManager::openScene(std::string_view name) {
    LoadRequest req;
    req.name = std::string(name);
    if (parseScene(req) && buildScene(req)) {
        switchTo(req);
        return true;
    }
    failLoad(req);
    return false;
}

// Goes as far as buildScene and frees the staged roots. Errors are logged here and not through
// failLoad, so no "scene_error" trace is emitted.
bool SceneManager::checkScene(std::string_view name) {
    LoadRequest req;
    req.name = std::string(name);
    if (parseScene(req) && buildScene(req)) {
        for (GameObject* g : req.staged) objects_.freeStaged(g);
        req.staged.clear();
        return true;
    }
    if (!req.reported) Log::error(req.error);
    return false;
}

// Skips parseScene. The label serves as file name in errors and becomes the active scene name, so
// activeSceneIndex gives -1 unless the scene list has that name.
bool SceneManager::openSceneData(const json& data, const std::string& label) {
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

// An array gives one root per builder result; any other value is built as a single object. It is
// all or nothing: one error discards the whole batch.
std::vector<GameObject*> SceneManager::spawnData(const json& objects, const std::string& label) {
    SceneBuilder b(objects_, *this, label);
    if (objects.is_array()) b.buildRoots(objects);
    else b.buildSingle(objects);
    if (!b.finish()) {
        b.report("'" + label + "'");
        b.discard();
        return {};
    }
    std::vector<Handle> roots;
    for (GameObject* r : b.roots()) roots.push_back(r->handle());
    for (Handle h : roots)
        if (GameObject* r = objects_.resolveObject(h)) objects_.unstage(r, true);
    std::vector<GameObject*> out;
    // Resolved a second time after all roots are unstaged, so the result leaves out those that
    // have gone meanwhile and may be shorter than the input.
    for (Handle h : roots)
        if (GameObject* r = objects_.resolveObject(h)) out.push_back(r);
    return out;
}

}  // namespace engine
