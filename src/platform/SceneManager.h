// The scene manager: the scene list (assets/scenes.json, whose order gives
// the build indexes), loading a scene right now or over several frames and
// switching to it at the end of a frame, the templates (assets/templates/,
// each read once per run), the objects kept across loads, and the object
// layers of assets/layers.json. It reads the assets folder for the other
// engine parts too (readJsonFile, validAssetName).
//
// The Engine owns one; behaviours load scenes through the Engine's
// loadScene / loadSceneAsync, tools and tests use engine.scenes().
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/Coroutine.h"
#include "platform/Handle.h"
#include "platform/Layers.h"

namespace engine {

class GameObject;
class ObjectStore;
class System;

struct SceneEntry {
    std::string name;
    std::string file;  // relative to the assets folder
};

class SceneManager {
public:
    SceneManager(const SceneManager&) = delete;
    SceneManager& operator=(const SceneManager&) = delete;
    ~SceneManager();

    // Reads assets/scenes.json (build indexes). False with errors logged when broken.
    bool loadSceneList();
    const std::vector<SceneEntry>& sceneList() const { return sceneList_; }
    int sceneIndex(std::string_view name) const;  // -1 if absent

    // Replaces the running scene at the end of this frame.
    void loadScene(std::string_view name);
    void loadScene(int buildIndex);
    // Loads over several frames; progress runs 0..1 and the operation is done
    // when the switch happens. A broken scene fails the operation and the
    // running scene stays.
    std::shared_ptr<AsyncOperation> loadSceneAsync(std::string_view name);
    std::shared_ptr<AsyncOperation> loadSceneAsync(int buildIndex);
    // Loads and switches right now (program start, tests). False on errors.
    bool openScene(std::string_view name);
    bool openSceneData(const nlohmann::json& data, const std::string& label);
    // Reads and builds the named scene as a load does, without switching to
    // it: nothing of it stays and no behaviour runs. False with the errors
    // logged (checking data, tools).
    bool checkScene(std::string_view name);
    const std::string& activeSceneName() const { return activeScene_; }
    int activeSceneIndex() const { return sceneIndex(activeScene_); }
    // Builds objects from data right now into the running scene (test fixtures).
    // Returns the new roots, or an empty list with errors logged.
    std::vector<GameObject*> spawnData(const nlohmann::json& objects, const std::string& label);

    // The object survives scene switches (moved to the top of the hierarchy if it is a child).
    void keepAcrossLoads(GameObject* object);

    // Loads assets/templates/<name>.json once per run; nullptr (errors logged) if broken.
    GameObject* loadTemplate(const std::string& name);
    // The same; a template that cannot be had for a reason of the place that
    // asks (a bad name, one that contains itself, nesting too deep) is not
    // logged but said in *why, for that place's own error line.
    GameObject* loadTemplate(const std::string& name, std::string* why);

    // Templates inside templates, from the one a scene names down.
    static constexpr int kMaxTemplateDepth = 16;
    // Objects inside one another, from a root of a scene or a template down
    // (template copies counted with their whole hierarchy).
    static constexpr int kMaxHierarchyDepth = 64;

    // The object layers of assets/layers.json, read on first use (a broken
    // file is reported and what could be read is used).
    const LayerTable& layers();
    // Replaces the table (tools and tests); colliders enabled afterwards use it.
    void setLayers(LayerTable table) { layers_ = std::make_unique<LayerTable>(std::move(table)); }

    // Reads assets/<relPath> as JSON. False with *err naming the file and,
    // for bad JSON, the line and column.
    bool readJsonFile(const std::string& relPath, nlohmann::json& out, std::string* err) const;
    // Whether a name from data may name an asset file: relative, no "..",
    // no empty parts, letters, digits and _ - . / only. Data can then never
    // make the engine read outside the assets folder.
    static bool validAssetName(const std::string& name);

private:
    friend class Engine;

    struct LoadRequest {
        std::string name;
        std::shared_ptr<AsyncOperation> op;  // null for a plain (end of frame) load
        int stage = 0;
        nlohmann::json data;
        std::vector<GameObject*> staged;
        nlohmann::json settings;
        std::string file;
        std::string error;
        bool reported = false;
    };

    SceneManager(std::string assetsDir, ObjectStore& objects, const std::vector<std::unique_ptr<System>>& systems);

    // Step 12 of the frame: advances the first pending load one stage, and
    // switches when it is complete.
    void processLoads();
    // Engine shutdown, without callbacks.
    void freeTemplates();
    void freeLoads();

    bool parseScene(LoadRequest& req);
    bool buildScene(LoadRequest& req);
    void failLoad(LoadRequest& req);
    void switchTo(LoadRequest& req);

    std::string assetsDir_;
    ObjectStore& objects_;
    const std::vector<std::unique_ptr<System>>& systems_;
    std::vector<SceneEntry> sceneList_;
    std::unique_ptr<LayerTable> layers_;
    std::string activeScene_;
    std::vector<LoadRequest> loads_;
    std::unordered_map<std::string, Handle> templates_;
    // The templates being built right now, outermost first.
    std::vector<std::string> templateChain_;
};

}  // namespace engine
