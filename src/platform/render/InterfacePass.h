// Queues the on-screen widgets into the renderer's interface layer, in draw
// order: every visible graphic of the canvases (hierarchy order, canvases by
// their sorting order), world-space canvases projected through the camera,
// then the full-screen overlays, then the toast.
#pragma once

namespace engine {

class Renderer;
class Camera;

void queueInterface(Renderer& renderer, const Camera* camera);

}  // namespace engine
