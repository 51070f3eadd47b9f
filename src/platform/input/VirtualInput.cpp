/*
 * Keeps named axis values and button states in the running engine's system and answers reads from
 * them. Buttons work by counting presses and stamping the frame of the first press and the last
 * release; the queries compare those stamps with the current frame number. Without an engine,
 * writes do nothing and reads give 0 or false.
 */
#include "platform/input/VirtualInput.h"

#include "platform/Time.h"

namespace engine {

VT_SYSTEM(VirtualInput, 11);

VirtualInput* VirtualInput::instance() { return Engine::exists() ? Engine::current().system<VirtualInput>() : nullptr; }

float VirtualInput::axis(std::string_view name, Layer layer) {
    auto* s = instance();
    if (!s) return 0;
    auto& m = s->axes_[static_cast<int>(layer)];
    auto it = m.find(name);
    return it == m.end() ? 0.0f : it->second;
}

void VirtualInput::setAxis(std::string_view name, float value, Layer layer) {
    auto* s = instance();
    if (!s) return;
    auto& m = s->axes_[static_cast<int>(layer)];
    auto it = m.find(name);
    if (it == m.end()) it = m.emplace(std::string(name), 0.0f).first;
    it->second = clamp(value, -1.0f, 1.0f);
}

bool VirtualInput::button(std::string_view name) {
    auto* s = instance();
    if (!s) return false;
    auto it = s->buttons_.find(name);
    if (it == s->buttons_.end()) return false;
    // The second test keeps a press and release within one frame visible: holders is already 0,
    // but downFrame still matches.
    return it->second.holders > 0 || it->second.downFrame == Time::frameCount();
}

bool VirtualInput::buttonDown(std::string_view name) {
    auto* s = instance();
    if (!s) return false;
    auto it = s->buttons_.find(name);
    return it != s->buttons_.end() && it->second.downFrame == Time::frameCount();
}

bool VirtualInput::buttonUp(std::string_view name) {
    auto* s = instance();
    if (!s) return false;
    auto it = s->buttons_.find(name);
    return it != s->buttons_.end() && it->second.upFrame == Time::frameCount();
}

void VirtualInput::pressButton(std::string_view name) {
    auto* s = instance();
    if (!s) return;
    auto it = s->buttons_.find(name);
    if (it == s->buttons_.end()) it = s->buttons_.emplace(std::string(name), ButtonState{}).first;
    // Only the change from 0 to 1 stamps downFrame: with two holders the second press is no new
    // down, and only the second release stamps upFrame.
    if (it->second.holders++ == 0) it->second.downFrame = Time::frameCount();
}

void VirtualInput::releaseButton(std::string_view name) {
    auto* s = instance();
    if (!s) return;
    auto it = s->buttons_.find(name);
    // A release without a press is dropped, so the count never goes below 0.
    if (it == s->buttons_.end() || it->second.holders == 0) return;
    if (--it->second.holders == 0) it->second.upFrame = Time::frameCount();
}

}  // namespace engine
