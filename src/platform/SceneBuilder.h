// Builds objects from scene and template data (docs/DATA_FORMAT.md describes
// the format) for the scene manager, in two passes: objects and components
// first, held inactive and callback-free (staged), then the links between
// them. Every error names the file, the object path, the component and the
// field; any error leaves nothing behind: discard() frees the staged objects
// without callbacks and the running scene stays.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/Handle.h"
#include "platform/Reflection.h"

namespace engine {

class GameObject;
class ObjectStore;
class SceneManager;
class Transform;

class SceneBuilder : public LoadContext {
public:
    // `file` names the data in every error line.
    SceneBuilder(ObjectStore& objects, SceneManager& scenes, std::string file);

    // Builds every object of `objects` (an array) as staged roots.
    void buildRoots(const json& objects);
    GameObject* buildSingle(const json& object);
    // Resolves the deferred links; true when the whole file is sound.
    bool finish();
    void discard();
    // Logs the errors (the first 20, then a count) and a line saying `what` was not loaded.
    void report(const std::string& what) const;

    const std::vector<std::string>& errors() const { return errors_; }
    const std::vector<GameObject*>& roots() const { return roots_; }

    void error(const std::string& message) override;
    void deferLink(const std::string& link, std::function<std::string(GameObject*)> apply) override;

private:
    struct Deferred {
        std::string link;
        std::string where;
        Handle base;
        std::function<std::string(GameObject*)> apply;
    };

    bool resolve(const std::string& link, Handle baseHandle, GameObject*& out);
    static std::string childPath(const std::string& parentPath, const std::string& name);
    void setWhere(const std::string& path, const std::string& comp = "", const std::string& field = "");
    GameObject* buildObject(const json& j, Transform* parent, const std::string& parentPath);
    void buildComponent(GameObject* g, const json& c, const std::string& path);
    void applyFields(Component& comp, const json& fields, const std::string& path);
    // "Component.field" or "Child/Path:Component.field" -> value.
    void applyOverrides(GameObject* root, const json& ov, const std::string& path);

    ObjectStore& objects_;
    SceneManager& scenes_;
    std::string file_;
    std::string where_;
    GameObject* current_ = nullptr;
    std::vector<GameObject*> roots_;
    std::vector<Deferred> deferred_;
    std::vector<std::string> errors_;
};

}  // namespace engine
