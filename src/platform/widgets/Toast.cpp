/*
 * Holds one message and the real time it ends; no timer clears it, visible() compares the clock on
 * each call. With no engine, nothing is shown or counted.
 */
#include "platform/widgets/Toast.h"

#include "platform/Time.h"
#include "platform/Trace.h"

namespace engine {

VT_SYSTEM(Toast, 12);

Toast* Toast::instance() { return Engine::exists() ? Engine::current().system<Toast>() : nullptr; }

void Toast::show(const std::string& text, float seconds) {
    Toast* t = instance();
    if (!t) return;
    t->text_ = text;
    // A negative duration counts as zero: the message is counted and traced, but visible() is
    // already false.
    t->until_ = Time::realtimeSinceStartup() + std::max(0.0f, seconds);
    ++t->count_;
    if (Trace::enabled()) Trace::emit("toast", {{"text", text}, {"seconds", seconds}});
}

void Toast::hide() {
    if (Toast* t = instance()) t->until_ = 0, t->text_.clear();
}

bool Toast::visible() {
    Toast* t = instance();
    return t && !t->text_.empty() && Time::realtimeSinceStartup() < t->until_;
}

std::string Toast::text() { return visible() ? instance()->text_ : std::string(); }

int Toast::shownCount() {
    Toast* t = instance();
    return t ? t->count_ : 0;
}

}  // namespace engine
