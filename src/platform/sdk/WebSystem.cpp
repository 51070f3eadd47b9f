// Delivers the results of web requests on the frame loop, before the
// services tick (so a remote-configuration fetch that ended is seen in the
// same frame), also while the application is paused. The process's web
// client ends with the engine: its transfers stop, its worker is joined and
// no callback runs into a world that is gone.
#include "platform/Engine.h"
#include "platform/sdk/WebClient.h"

namespace engine {
namespace {

class WebSystem : public System {
public:
    ~WebSystem() override { Web::shutdown(); }
    void onFrameStart() override { Web::poll(); }
};
VT_SYSTEM(WebSystem, 4);

}  // namespace
}  // namespace engine
