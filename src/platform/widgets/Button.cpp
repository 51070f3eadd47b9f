/*
 * Loads click handlers from data and runs them by method name. A click goes through the handlers
 * bound in data first, then the listeners added by code, provided the button still exists. A
 * binding that fails is logged and does not stop the ones after it.
 */
#include "platform/widgets/Button.h"

#include "platform/Log.h"
#include "platform/Trace.h"

namespace engine {

void FieldCodec<ButtonBinding>::load(ButtonBinding& out, const json& j, LoadContext& ctx) {
    // Without a text method name nothing is written to the binding; a bad component or argument is
    // reported, but loading goes on.
    if (!j.is_object() || !j.contains("method") || !j["method"].is_string()) {
        ctx.error("a handler is {\"target\": path, \"method\": name, \"arg\": value (optional), \"component\": type (optional)}");
        return;
    }
    out.method = j["method"].get<std::string>();
    if (j.contains("component")) {
        if (j["component"].is_string()) out.component = j["component"].get<std::string>();
        else ctx.error("handler \"component\" must be a text");
    }
    if (j.contains("arg") && !Arg::fromJson(j["arg"], out.arg)) ctx.error("handler \"arg\" must be an int, float, bool or text");
    FieldCodec<Ref<GameObject>>::load(out.target, j.contains("target") ? j["target"] : json(nullptr), ctx);
}

bool callBinding(const ButtonBinding& b, const char* what) {
    GameObject* g = b.target.get();
    if (!g) {
        Log::error(std::string(what) + ": the target of '" + b.method + "' is missing");
        return false;
    }
    for (auto& c : g->components()) {
        if (c->isDestroyed()) continue;
        // An empty component name matches every type, so the first live component with the method
        // takes the call.
        if (!b.component.empty() && c->className() != b.component) continue;
        if (!c->classInfo().findMethod(b.method)) continue;
        return callMethodByName(*c, b.method, b.arg);
    }
    Log::error(std::string(what) + ": no method '" + b.method + "' on '" + g->name() + "'" +
               (b.component.empty() ? "" : " (" + b.component + ")"));
    return false;
}

bool Button::click() {
    if (!interactable || !isActiveAndEnabled()) return false;
    if (Trace::enabled()) Trace::emit("click", {{"button", gameObject().name()}});
    // A handler may destroy this button, so the handle is taken beforehand and resolved again
    // before the listeners run.
    Handle self = handle();
    // Both lists are copied because handlers may change them: a listener added during a click
    // waits for the next one, and a removed one still runs this time.
    auto bindings = onClick;
    auto listeners = listeners_;
    for (auto& b : bindings) callBinding(b, ("button '" + gameObject().name() + "'").c_str());
    if (!resolveComponent(self)) return true;
    for (auto& l : listeners) l();
    return true;
}

}  // namespace engine

using engine::Button;

VT_REGISTER(Button, 0) {
    c.field("interactable", &Button::interactable);
    c.field("disabledColor", &Button::disabledColor);
    c.field("onClick", &Button::onClick);
    c.method("Click", &Button::click);
}
