// `--graphics low|high`: the renderer's quality for the run (the low one
// draws no shadow map but blob shadows, the 3D view at 75 % of the screen's
// resolution and without multisampling). It wins over the player's stored
// setting (PlayerSettings, applied before the start hooks) for this run only.
#include <cstdio>

#include "platform/App.h"
#include "platform/Application.h"
#include "platform/Log.h"
#include "platform/render/Renderer.h"

namespace engine {

namespace {

struct GraphicsRequest {
    bool given = false;
    bool low = false;
};
GraphicsRequest& request() {
    static GraphicsRequest r;
    return r;
}

[[maybe_unused]] const bool registered = [] {
    OptionRegistry::add({"--graphics", "low|high",
                         "the graphics quality: high (the sun's shadow map, antialiasing) or low (blob shadows, a smaller 3D view)",
                         [](const std::string& v, AppOptions&, std::string* e) {
                             if (v != "low" && v != "high") {
                                 *e = "--graphics takes low or high, got '" + v + "'";
                                 return false;
                             }
                             request() = {true, v == "low"};
                             return true;
                         }});
    AppHooks::onStart([](Engine& engine, const AppOptions&) -> int {
        const GraphicsRequest& q = request();
        if (!q.given) return 0;
        if (Renderer* r = engine.system<Renderer>()) {
            r->setQuality(q.low ? RenderQuality::low() : RenderQuality::high());
            Log::debug(q.low ? "renderer: low graphics (blob shadows, the 3D view at 75 % resolution, no antialiasing)"
                             : "renderer: high graphics (the sun's shadow map, antialiasing)");
        }
        return 0;
    });
    return true;
}();

}  // namespace

}  // namespace engine
