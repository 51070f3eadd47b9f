// Names of classes, fields and methods.
//
// The game refers to its own fields and methods by name: scene data sets
// public fields, buttons and animation events call methods by name, delayed
// calls name the method to run. Every component class therefore carries a
// small registration, written next to the class, one line per member:
//
//   // Countdown.h
//   class Countdown : public engine::Behaviour {
//       VT_COMPONENT(Countdown)
//       float secondsLeft = 60;
//       void Restart(float from);
//   };
//   // Countdown.cpp
//   VT_REGISTER(Countdown, 0) {      // 0 = execution order (lower runs first)
//       c.field("secondsLeft", &Countdown::secondsLeft);
//       c.method("Restart", &Countdown::Restart);
//   }
//
// The same registration serves the scene loader, template copies, delayed
// calls, animation events and button bindings. Field types are read and
// copied through FieldCodec<T>; engine parts specialise it for their asset
// types.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/Object.h"

namespace engine {

using json = nlohmann::json;

// The one argument a named method may take (button bindings, animation events).
struct Arg {
    enum class Kind { None, Int, Float, Bool, String } kind = Kind::None;
    int i = 0;
    float f = 0;
    bool b = false;
    std::string s;
    static Arg none() { return {}; }
    static Arg ofInt(int v) { Arg a; a.kind = Kind::Int; a.i = v; return a; }
    static Arg ofFloat(float v) { Arg a; a.kind = Kind::Float; a.f = v; return a; }
    static Arg ofBool(bool v) { Arg a; a.kind = Kind::Bool; a.b = v; return a; }
    static Arg ofString(std::string v) { Arg a; a.kind = Kind::String; a.s = std::move(v); return a; }
    // Reads a JSON scalar (int, float, bool, string, or null for none).
    static bool fromJson(const json& j, Arg& out);
    std::string describe() const;
};

// Where a field value is being read from; reports errors with their place.
class LoadContext {
public:
    virtual ~LoadContext() = default;
    // Reports an error at the current place (file, object path, component, field).
    virtual void error(const std::string& message) = 0;
    // Resolves `link` once the whole file is built: an object path inside the
    // file ("Canvas/Pause", "./Child", "../Sibling", "." for the object itself)
    // or a template ("@name"). `apply` gets the object (or nullptr for a null
    // link) and returns an error message or "".
    virtual void deferLink(const std::string& link, std::function<std::string(GameObject*)> apply) = 0;
};

// Maps handles of an original hierarchy to those of its copy.
class CopyContext {
public:
    virtual ~CopyContext() = default;
    virtual Handle mapObject(Handle h) const = 0;     // unchanged when outside the copy
    virtual Handle mapComponent(Handle h) const = 0;  // unchanged when outside the copy
};

const char* jsonTypeName(const json& j);
// A JSON number as the type a field holds: false when it is no number of
// that kind or lies beyond the type's range (no wrapping, no infinity).
bool jsonInt32(const json& j, int& out);
bool jsonFloat(const json& j, float& out);

template <class T, class = void>
struct FieldCodec;  // load(T&, const json&, LoadContext&) and copy(T&, const T&, const CopyContext&)

template <class T>
struct PlainCopy {
    static void copy(T& dst, const T& src, const CopyContext&) { dst = src; }
};

template <>
struct FieldCodec<bool> : PlainCopy<bool> {
    static void load(bool& out, const json& j, LoadContext& ctx) {
        if (j.is_boolean()) out = j.get<bool>();
        else if (j.is_number_integer()) out = j.get<int64_t>() != 0;
        else ctx.error(std::string("expected true or false, found ") + jsonTypeName(j));
    }
};
template <>
struct FieldCodec<int> : PlainCopy<int> {
    static void load(int& out, const json& j, LoadContext& ctx) {
        if (j.is_number_integer()) {
            if (!jsonInt32(j, out)) ctx.error("integer out of the 32-bit range");
        } else ctx.error(std::string("expected an integer, found ") + jsonTypeName(j));
    }
};
template <>
struct FieldCodec<float> : PlainCopy<float> {
    static void load(float& out, const json& j, LoadContext& ctx) {
        if (!j.is_number()) ctx.error(std::string("expected a number, found ") + jsonTypeName(j));
        else if (!jsonFloat(j, out)) ctx.error("number out of the range of a float");
    }
};
template <>
struct FieldCodec<double> : PlainCopy<double> {
    static void load(double& out, const json& j, LoadContext& ctx) {
        if (j.is_number()) out = j.get<double>();
        else ctx.error(std::string("expected a number, found ") + jsonTypeName(j));
    }
};
template <>
struct FieldCodec<std::string> : PlainCopy<std::string> {
    static void load(std::string& out, const json& j, LoadContext& ctx) {
        if (j.is_string()) out = j.get<std::string>();
        else ctx.error(std::string("expected a text, found ") + jsonTypeName(j));
    }
};
bool loadFloats(const json& j, float* out, int n, LoadContext& ctx);
template <>
struct FieldCodec<Vec2> : PlainCopy<Vec2> {
    static void load(Vec2& out, const json& j, LoadContext& ctx) { loadFloats(j, &out.x, 2, ctx); }
};
template <>
struct FieldCodec<Vec3> : PlainCopy<Vec3> {
    static void load(Vec3& out, const json& j, LoadContext& ctx) { loadFloats(j, &out.x, 3, ctx); }
};
template <>
struct FieldCodec<Color> : PlainCopy<Color> {
    // [r, g, b] or [r, g, b, a] in 0..1, or "#rrggbb" / "#rrggbbaa".
    static void load(Color& out, const json& j, LoadContext& ctx);
};
template <>
struct FieldCodec<Quat> : PlainCopy<Quat> {
    // Euler angles in degrees [x, y, z].
    static void load(Quat& out, const json& j, LoadContext& ctx) {
        Vec3 e;
        if (loadFloats(j, &e.x, 3, ctx)) out = Quat::euler(e);
    }
};

template <class T>
std::string classNameOf() {
    if constexpr (requires { T::staticClass(); }) return T::staticClass().name;
    else return typeid(T).name();
}

// Links to objects and components: a path inside the same file, or "@template".
template <class T>
struct FieldCodec<Ref<T>> {
    static void load(Ref<T>& out, const json& j, LoadContext& ctx) {
        if (j.is_null()) { out = nullptr; return; }
        if (!j.is_string()) {
            ctx.error(std::string("expected a link (object path or @template), found ") + jsonTypeName(j));
            return;
        }
        ctx.deferLink(j.get<std::string>(), [&out](GameObject* go) -> std::string {
            if (!go) { out = nullptr; return ""; }
            if constexpr (std::is_same_v<T, GameObject>) {
                out = go;
                return "";
            } else {
                T* c = go->getComponent<T>();
                if (!c) return "object '" + go->name() + "' has no " + classNameOf<T>() + " component";
                out = c;
                return "";
            }
        });
    }
    static void copy(Ref<T>& dst, const Ref<T>& src, const CopyContext& ctx) {
        if constexpr (std::is_same_v<T, GameObject>) dst.setHandle(ctx.mapObject(src.handle()));
        else dst.setHandle(ctx.mapComponent(src.handle()));
    }
};

template <class T>
struct FieldCodec<std::vector<T>> {
    static void load(std::vector<T>& out, const json& j, LoadContext& ctx) {
        if (!j.is_array()) {
            ctx.error(std::string("expected an array, found ") + jsonTypeName(j));
            return;
        }
        out.clear();
        out.resize(j.size());  // no resize after this: deferred links keep element addresses
        for (size_t i = 0; i < j.size(); ++i) FieldCodec<T>::load(out[i], j[i], ctx);
    }
    static void copy(std::vector<T>& dst, const std::vector<T>& src, const CopyContext& ctx) {
        dst.clear();
        dst.resize(src.size());
        for (size_t i = 0; i < src.size(); ++i) FieldCodec<T>::copy(dst[i], src[i], ctx);
    }
};

template <class E>
struct FieldCodec<E, std::enable_if_t<std::is_enum_v<E>>> : PlainCopy<E> {
    static void load(E& out, const json& j, LoadContext& ctx) {
        int v = 0;
        if (!j.is_number_integer()) ctx.error(std::string("expected an integer (enum value), found ") + jsonTypeName(j));
        else if (!jsonInt32(j, v)) ctx.error("integer out of the 32-bit range");
        else out = static_cast<E>(v);
    }
};

// ---------------------------------------------------------------------------
struct FieldInfo {
    std::string name;
    std::function<void(Component&, const json&, LoadContext&)> load;
    std::function<void(Component&, const Component&, const CopyContext&)> copy;
};

struct MethodInfo {
    std::string name;
    Arg::Kind arg = Arg::Kind::None;
    // Returns false (after logging why) when the argument does not fit.
    std::function<bool(Component&, const Arg&)> call;
};

struct ClassInfo {
    std::string name;
    int order = 0;
    std::function<std::unique_ptr<Component>()> create;  // empty for abstract classes
    std::vector<FieldInfo> fields;
    std::vector<MethodInfo> methods;
    bool isBehaviour = false;
    bool hasUpdate = false, hasFixedUpdate = false, hasLateUpdate = false;
    bool hasAnimatorMove = false;  // overrides onAnimatorMove (takes over root motion)
    const ClassInfo& (*base)() = nullptr;

    // Look-ups include the base classes.
    const FieldInfo* findField(std::string_view n) const;
    const MethodInfo* findMethod(std::string_view n) const;
    // Every field, base classes first.
    void forEachField(const std::function<void(const FieldInfo&)>& fn) const;
    // This class or one derived from it: one look-up (the per-frame walks
    // over every widget and component ask it many times a frame).
    bool isA(const ClassInfo& other) const;

    // How many bases the class has, and (up to kLineage deep) which: the
    // root first. Made on first use, after every class is registered (a
    // base's record may not exist yet while classes register); atomic, as
    // two threads may make it at once, writing the same values.
    static constexpr int kLineage = 8;
    mutable std::atomic<int> depth_{-1};
    mutable std::atomic<const ClassInfo*> lineage_[kLineage] = {};
    int depth() const {
        const int d = depth_.load(std::memory_order_acquire);
        return d >= 0 ? d : makeLineage();
    }
    int makeLineage() const;
    bool isAWalk(const ClassInfo& other) const;  // by walking the bases
};

inline bool ClassInfo::isA(const ClassInfo& other) const {
    const int theirs = other.depth();
    if (theirs > depth()) return false;
    if (theirs < kLineage) return lineage_[theirs].load(std::memory_order_relaxed) == &other;
    return isAWalk(other);
}

class ClassRegistry {
public:
    static void add(ClassInfo* info);
    static const ClassInfo* find(std::string_view name);
    static std::vector<const ClassInfo*> all();
};

bool convertArg(const Arg& in, Arg::Kind want, Arg& out);

// Calls the registered method `method` of `c` now (buttons, animation events,
// Behaviour::callMethod). False when it does not exist (with one log line,
// unless !logMissing) or the argument does not fit.
bool callMethodByName(Component& c, std::string_view method, const Arg& arg, bool logMissing = true);

template <class P>
constexpr Arg::Kind argKindOf() {
    using D = std::decay_t<P>;
    if constexpr (std::is_same_v<D, int>) return Arg::Kind::Int;
    else if constexpr (std::is_same_v<D, float>) return Arg::Kind::Float;
    else if constexpr (std::is_same_v<D, bool>) return Arg::Kind::Bool;
    else if constexpr (std::is_same_v<D, std::string>) return Arg::Kind::String;
    else static_assert(sizeof(P) == 0, "named methods take no argument or one int, float, bool or string");
}
template <class P>
decltype(auto) argValue(const Arg& a) {
    using D = std::decay_t<P>;
    if constexpr (std::is_same_v<D, int>) return a.i;
    else if constexpr (std::is_same_v<D, float>) return a.f;
    else if constexpr (std::is_same_v<D, bool>) return a.b;
    else return (a.s);
}
void logBadArgument(const Component& c, const std::string& method, const Arg& given, Arg::Kind wanted);
void startTaskOn(Component& c, Task task);

template <class T>
class ClassBuilder {
public:
    explicit ClassBuilder(ClassInfo& info) : info_(info) {}

    template <class C, class F>
    ClassBuilder& field(const char* name, F C::*member) {
        static_assert(std::is_base_of_v<C, T>);
        FieldInfo f;
        f.name = name;
        f.load = [member](Component& c, const json& j, LoadContext& ctx) {
            FieldCodec<F>::load(static_cast<T&>(c).*member, j, ctx);
        };
        f.copy = [member](Component& dst, const Component& src, const CopyContext& ctx) {
            FieldCodec<F>::copy(static_cast<T&>(dst).*member, static_cast<const T&>(src).*member, ctx);
        };
        info_.fields.push_back(std::move(f));
        return *this;
    }

    template <class C, class R, class... A>
    ClassBuilder& method(const char* name, R (C::*fn)(A...)) {
        static_assert(std::is_base_of_v<C, T>);
        static_assert(sizeof...(A) <= 1, "named methods take at most one argument");
        MethodInfo m;
        m.name = name;
        std::string mname = name;
        if constexpr (sizeof...(A) == 0) {
            m.arg = Arg::Kind::None;
            m.call = [fn](Component& c, const Arg&) {
                invokeMember(c, [&] { return (static_cast<T&>(c).*fn)(); });
                return true;
            };
        } else {
            using P = std::tuple_element_t<0, std::tuple<A...>>;
            constexpr Arg::Kind want = argKindOf<P>();
            m.arg = want;
            m.call = [fn, mname](Component& c, const Arg& a) {
                Arg conv;
                if (!convertArg(a, want, conv)) {
                    logBadArgument(c, mname, a, want);
                    return false;
                }
                invokeMember(c, [&] { return (static_cast<T&>(c).*fn)(argValue<P>(conv)); });
                return true;
            };
        }
        info_.methods.push_back(std::move(m));
        return *this;
    }

    // Takes over the fields and methods of a registered base class (looked up
    // lazily: the base may be registered in another file, in any order).
    template <class B>
    ClassBuilder& base() {
        static_assert(std::is_base_of_v<B, T>);
        info_.base = &B::staticClass;
        return *this;
    }

private:
    template <class F>
    static void invokeMember(Component& c, F&& f) {
        using R = decltype(f());
        if constexpr (std::is_same_v<R, Task>) startTaskOn(c, f());
        else f();
    }
    ClassInfo& info_;
};

template <class T>
class ClassRegistrar {
public:
    ClassRegistrar(const char* name, int order, void (*describe)(ClassBuilder<T>&)) {
        info_.name = name;
        info_.order = order;
        if constexpr (!std::is_abstract_v<T>) info_.create = [] { return std::unique_ptr<Component>(new T()); };
        if constexpr (std::is_base_of_v<Behaviour, T>) {
            info_.isBehaviour = true;
            info_.hasUpdate = !std::is_same_v<decltype(&T::update), void (Behaviour::*)()>;
            info_.hasFixedUpdate = !std::is_same_v<decltype(&T::fixedUpdate), void (Behaviour::*)()>;
            info_.hasLateUpdate = !std::is_same_v<decltype(&T::lateUpdate), void (Behaviour::*)()>;
            info_.hasAnimatorMove = !std::is_same_v<decltype(&T::onAnimatorMove), void (Behaviour::*)()>;
        }
        ClassBuilder<T> b(info_);
        describe(b);
        ClassRegistry::add(&info_);
    }
    const ClassInfo& info() const { return info_; }

private:
    ClassInfo info_;
};

}  // namespace engine

// In the class body (header).
#define VT_COMPONENT(T)                                                          \
public:                                                                          \
    static const ::engine::ClassInfo& staticClass();                             \
    const ::engine::ClassInfo& classInfo() const override { return staticClass(); }

// In the source file, followed by a block that describes the members with `c`.
#define VT_REGISTER_AS(T, IDENT, NAME, ORDER)                                        \
    static void vtDescribe_##IDENT(::engine::ClassBuilder<T>& c);                    \
    static ::engine::ClassRegistrar<T> vtRegistrar_##IDENT(NAME, ORDER, &vtDescribe_##IDENT); \
    const ::engine::ClassInfo& T::staticClass() { return vtRegistrar_##IDENT.info(); } \
    static void vtDescribe_##IDENT([[maybe_unused]] ::engine::ClassBuilder<T>& c)
#define VT_REGISTER(T, ORDER) VT_REGISTER_AS(T, T, #T, ORDER)
