// `--screenshot FILE.png [--at SECONDS]`: a headless run that draws with the
// software renderer and writes the frame at SECONDS of game time (the first
// frame without --at) as a PNG. Without --seconds or --frames the run ends
// once the picture is written.
#include <cstdio>
#include <cstdlib>

#include "platform/App.h"
#include "platform/Application.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Time.h"
#include "platform/render/Renderer.h"

namespace engine {

namespace {

struct ScreenshotRequest {
    std::string path;
    double at = 0;
    bool atGiven = false;
    bool pending = false;
    bool quitAfter = false;
};
ScreenshotRequest& request() {
    static ScreenshotRequest r;
    return r;
}

void writeNow(Renderer& r, const char* note) {
    ScreenshotRequest& q = request();
    q.pending = false;
    std::string err;
    if (!r.writeScreenshot(q.path, &err)) {
        std::fprintf(stderr, "%s: the screenshot could not be written: %s\n", Application::name().c_str(), err.c_str());
        Log::error("screenshot: " + err);
        return;
    }
    char line[512];
    std::snprintf(line, sizeof line, "screenshot written to %s (%dx%d, game time %.2f s)%s", q.path.c_str(),
                  Screen::width(), Screen::height(), Time::time(), note);
    std::printf("%s\n", line);
    std::fflush(stdout);
    Log::debug(line);
}

// Takes the picture at the end of the frame it falls due in, after that frame was drawn.
class ScreenshotTaker : public System {
public:
    // Only the frame that is written is drawn by the (slow) software renderer.
    void onLateUpdate() override {
        ScreenshotRequest& q = request();
        if (q.pending && Time::time() >= q.at - 1e-9)
            if (Renderer* r = Renderer::instance()) r->drawNextFrame();
    }
    void onEndOfFrame() override {
        ScreenshotRequest& q = request();
        if (!q.pending || Time::time() < q.at - 1e-9) return;
        if (Renderer* r = Renderer::instance()) writeNow(*r, "");
        if (q.quitAfter) Engine::current().quit();
    }
};

[[maybe_unused]] const bool registered = [] {
    OptionRegistry::add({"--screenshot", "FILE", "run headless, draw offscreen and write the frame as a PNG to FILE",
                         [](const std::string& v, AppOptions& a, std::string* e) {
                             if (v.empty()) { *e = "--screenshot needs a file name"; return false; }
                             request().path = v;
                             a.headless = true;
                             return true;
                         }});
    OptionRegistry::add({"--at", "SECONDS", "with --screenshot: game time of the picture (default: the first frame)",
                         [](const std::string& v, AppOptions&, std::string* e) {
                             char* end = nullptr;
                             double s = std::strtod(v.c_str(), &end);
                             if (v.empty() || !end || *end != '\0' || s < 0) {
                                 *e = "--at needs a number of seconds >= 0, got '" + v + "'";
                                 return false;
                             }
                             request().at = s;
                             request().atGiven = true;
                             return true;
                         }});
    AppHooks::onStart([](Engine& engine, const AppOptions& opts) -> int {
        ScreenshotRequest& q = request();
        if (q.path.empty()) {
            if (q.atGiven) {
                std::fprintf(stderr, "%s: --at is only meaningful with --screenshot\n\n%s", Application::name().c_str(),
                             usageText().c_str());
                return 2;
            }
            return 0;
        }
        Renderer* r = engine.system<Renderer>();
        std::string err;
        if (!r || !r->startOffscreen(Screen::width(), Screen::height(), &err)) {
            std::fprintf(stderr, "%s: cannot render offscreen for --screenshot: %s\n", Application::name().c_str(),
                         r ? err.c_str() : "the renderer is left out");
            return 1;
        }
        r->setDrawOnRequest(true);
        q.pending = true;
        q.quitAfter = opts.seconds < 0 && opts.frames < 0;
        return 0;
    });
    AppHooks::onFinish([](Engine& engine, const AppOptions&) {
        ScreenshotRequest& q = request();
        if (!q.pending) return;
        // The run ended before the requested time: draw and keep the last state rather than nothing.
        if (Renderer* r = engine.system<Renderer>()) {
            r->drawNextFrame();
            r->renderNow();
            writeNow(*r, ", the last frame: the run ended before --at");
        }
    });
    return true;
}();

}  // namespace

VT_SYSTEM(ScreenshotTaker, 950);

}  // namespace engine
