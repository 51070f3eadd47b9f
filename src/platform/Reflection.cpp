/*
 * Implements the run-time side of class registration: reading JSON values into fields, converting
 * call arguments, and finding classes, fields and methods by name. Registrars add their ClassInfo
 * to a sorted registry; look-ups then climb from a class through its base functions to the root. A
 * call by name finds the method there and hands the argument to its stored wrapper, which uses
 * convertArg before invoking the member. Loaders report bad input through the LoadContext and
 * return instead of throwing.
 */
#include "platform/Reflection.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "platform/Log.h"

namespace engine {

const char* jsonTypeName(const json& j) {
    switch (j.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return "a boolean";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned: return "an integer";
        case json::value_t::number_float: return "a number";
        case json::value_t::string: return "a text";
        case json::value_t::array: return "an array";
        case json::value_t::object: return "an object";
        default: return "an unsupported value";
    }
}

bool jsonInt32(const json& j, int& out) {
    if (!j.is_number_integer()) return false;
    // Values above INT64_MAX would wrap when read as int64_t: 2^64 - 1 would become -1 and pass
    // the range check below. This test has to come first.
    if (j.is_number_unsigned() && j.get<uint64_t>() > static_cast<uint64_t>(INT32_MAX)) return false;
    const int64_t v = j.get<int64_t>();
    if (v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<int>(v);
    return true;
}

bool jsonFloat(const json& j, float& out) {
    if (!j.is_number()) return false;
    const double v = j.get<double>();
    // Written as a negated <= so that NaN, which fails every comparison, is refused along with
    // infinity and doubles too large for a float. On failure out keeps its old value.
    if (!(std::fabs(v) <= static_cast<double>(std::numeric_limits<float>::max()))) return false;
    out = static_cast<float>(v);
    return true;
}

// Elements are written as they are read, so a failure at element 2 leaves elements 0 and 1 already
// changed. A caller that needs all or nothing passes a scratch array, as the colour loader does.
bool loadFloats(const json& j, float* out, int n, LoadContext& ctx) {
    if (!j.is_array() || static_cast<int>(j.size()) != n) {
        ctx.error("expected an array of " + std::to_string(n) + " numbers, found " + jsonTypeName(j) +
                  (j.is_array() ? " of " + std::to_string(j.size()) : ""));
        return false;
    }
    for (int i = 0; i < n; ++i) {
        if (!j[static_cast<size_t>(i)].is_number()) {
            ctx.error("expected numbers, element " + std::to_string(i) + " is " + jsonTypeName(j[static_cast<size_t>(i)]));
            return false;
        }
        if (!jsonFloat(j[static_cast<size_t>(i)], out[i])) {
            ctx.error("element " + std::to_string(i) + " is out of the range of a float");
            return false;
        }
    }
    return true;
}

void FieldCodec<Color>::load(Color& out, const json& j, LoadContext& ctx) {
    if (j.is_string()) {
        std::string s = j.get<std::string>();
        auto hex = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        if ((s.size() == 7 || s.size() == 9) && s[0] == '#') {
            float v[4] = {1, 1, 1, 1};
            bool ok = true;
            // Here i is the offset of a digit pair after the '#', and i / 2 the channel. "#ff8000"
            // gives 255/255, 128/255 and 0/255, and alpha keeps its preset 1 because there is no
            // fourth pair.
            for (size_t i = 0; i + 1 < s.size(); i += 2) {
                int hi = hex(s[i + 1]), lo = hex(s[i + 2]);
                if (hi < 0 || lo < 0) { ok = false; break; }
                v[i / 2] = static_cast<float>(hi * 16 + lo) / 255.0f;
            }
            if (ok) { out = {v[0], v[1], v[2], v[3]}; return; }
        }
        ctx.error("expected a colour \"#rrggbb\" or \"#rrggbbaa\", found \"" + s + "\"");
        return;
    }
    if (j.is_array() && (j.size() == 3 || j.size() == 4)) {
        // Array components are taken as given, without clamping to 0..1; with three of them alpha
        // stays 1.
        float v[4] = {1, 1, 1, 1};
        if (loadFloats(j, v, static_cast<int>(j.size()), ctx)) out = {v[0], v[1], v[2], v[3]};
        return;
    }
    ctx.error(std::string("expected a colour [r, g, b(, a)] or \"#rrggbb\", found ") + jsonTypeName(j));
}

bool Arg::fromJson(const json& j, Arg& out) {
    if (j.is_null()) { out = none(); return true; }
    if (j.is_boolean()) { out = ofBool(j.get<bool>()); return true; }
    // Integers are tested before is_number(), which accepts them too: 3 becomes an Int and 3.0 a
    // Float. An integer beyond 32 bits is refused here and does not fall through to become a
    // float.
    if (j.is_number_integer()) {
        int i = 0;
        if (!jsonInt32(j, i)) return false;
        out = ofInt(i);
        return true;
    }
    if (j.is_number()) {
        float f = 0;
        if (!jsonFloat(j, f)) return false;
        out = ofFloat(f);
        return true;
    }
    if (j.is_string()) { out = ofString(j.get<std::string>()); return true; }
    return false;
}

std::string Arg::describe() const {
    switch (kind) {
        case Kind::None: return "no argument";
        case Kind::Int: return "int " + std::to_string(i);
        case Kind::Float: return "float " + std::to_string(f);
        case Kind::Bool: return std::string("bool ") + (b ? "true" : "false");
        case Kind::String: return "string \"" + s + "\"";
    }
    return "?";
}

namespace {
const char* kindName(Arg::Kind k) {
    switch (k) {
        case Arg::Kind::None: return "no argument";
        case Arg::Kind::Int: return "an int";
        case Arg::Kind::Float: return "a float";
        case Arg::Kind::Bool: return "a bool";
        case Arg::Kind::String: return "a string";
    }
    return "?";
}
}  // namespace

// Allows only a few conversions: a missing argument becomes the zero value of the wanted kind, and
// an Int may serve as a Float or a Bool. A Float is never cut down to an Int, and strings are
// neither parsed nor produced from numbers. When it returns false, out is untouched.
bool convertArg(const Arg& in, Arg::Kind want, Arg& out) {
    if (in.kind == want) { out = in; return true; }
    switch (want) {
        case Arg::Kind::None: out = Arg::none(); return true;  // an extra argument is ignored
        case Arg::Kind::Float:
            if (in.kind == Arg::Kind::Int) { out = Arg::ofFloat(static_cast<float>(in.i)); return true; }
            if (in.kind == Arg::Kind::None) { out = Arg::ofFloat(0); return true; }
            return false;
        case Arg::Kind::Int:
            if (in.kind == Arg::Kind::None) { out = Arg::ofInt(0); return true; }
            return false;
        case Arg::Kind::Bool:
            if (in.kind == Arg::Kind::None) { out = Arg::ofBool(false); return true; }
            if (in.kind == Arg::Kind::Int) { out = Arg::ofBool(in.i != 0); return true; }
            return false;
        case Arg::Kind::String:
            if (in.kind == Arg::Kind::None) { out = Arg::ofString(""); return true; }
            return false;
    }
    return false;
}

void logBadArgument(const Component& c, const std::string& method, const Arg& given, Arg::Kind wanted) {
    Log::error("method '" + method + "' of " + c.className() + " on '" + c.gameObject().name() + "' takes " +
               kindName(wanted) + ", given " + given.describe());
}

// The search starts at the class itself, so a derived field hides a base field of the same name.
// The pointer refers into the fields vector and stays valid only while no field is added to it.
const FieldInfo* ClassInfo::findField(std::string_view n) const {
    for (const ClassInfo* c = this; c; c = c->base ? &c->base() : nullptr)
        for (auto& f : c->fields)
            if (f.name == n) return &f;
    return nullptr;
}

const MethodInfo* ClassInfo::findMethod(std::string_view n) const {
    for (const ClassInfo* c = this; c; c = c->base ? &c->base() : nullptr)
        for (auto& m : c->methods)
            if (m.name == n) return &m;
    return nullptr;
}

// Recursing before the own fields puts the root's first. Unlike findField, it hides nothing: a
// name registered in both base and derived class is visited twice.
void ClassInfo::forEachField(const std::function<void(const FieldInfo&)>& fn) const {
    if (base) base().forEachField(fn);
    for (auto& f : fields) fn(f);
}

// Stores the chain root first, so a class sits at the index equal to its depth. With bases Root
// and Mid, the chain is {itself, Mid, Root} and d is 2; slot 0 gets Root, slot 1 Mid and slot 2
// the class. isA can then compare the single slot at the other class's depth. Entries past
// kLineage are dropped.
int ClassInfo::makeLineage() const {
    std::vector<const ClassInfo*> chain;  // itself first, the root last
    for (const ClassInfo* c = this; c; c = c->base ? &c->base() : nullptr) chain.push_back(c);
    const int d = static_cast<int>(chain.size()) - 1;
    for (int i = 0; i <= d && i < kLineage; ++i) lineage_[i].store(chain[d - i], std::memory_order_relaxed);
    // Must stay after the slot writes: the release store pairs with the acquire load in depth(),
    // so a thread that sees a depth of 0 or more also sees the filled slots.
    depth_.store(d, std::memory_order_release);
    return d;
}

// Needed when the other class is kLineage or more levels deep and has no slot to compare. Classes
// are matched by the address of their ClassInfo, not by name.
bool ClassInfo::isAWalk(const ClassInfo& other) const {
    for (const ClassInfo* c = this; c; c = c->base ? &c->base() : nullptr)
        if (c == &other) return true;
    return false;
}

namespace {
std::map<std::string, ClassInfo*, std::less<>>& registry() {
    // A function-local static exists before the first registrar uses it, whatever order the source
    // files initialise in. std::less<> lets find() take a string_view without building a string.
    static std::map<std::string, ClassInfo*, std::less<>> r;
    return r;
}
}  // namespace

// Keeps the pointer without owning it, so the record must outlive the registry's use. A duplicate
// name stops the program, since overwriting would leave the winner to initialisation order.
void ClassRegistry::add(ClassInfo* info) {
    auto& r = registry();
    if (r.count(info->name)) {
        std::fprintf(stderr, "two component classes registered as '%s'\n", info->name.c_str());
        std::abort();
    }
    r[info->name] = info;
}

const ClassInfo* ClassRegistry::find(std::string_view name) {
    auto& r = registry();
    auto it = r.find(name);
    return it == r.end() ? nullptr : it->second;
}

// Sorted by name, as the map is, so the result does not depend on registration order.
std::vector<const ClassInfo*> ClassRegistry::all() {
    std::vector<const ClassInfo*> out;
    for (auto& [k, v] : registry()) out.push_back(v);
    return out;
}

bool callMethodByName(Component& c, std::string_view method, const Arg& arg, bool logMissing) {
    const MethodInfo* m = c.classInfo().findMethod(method);
    if (!m) {
        if (logMissing)
            Log::error("no method '" + std::string(method) + "' on " + c.className() + " of '" + c.gameObject().name() + "'");
        return false;
    }
    // The wrapper logs an argument that does not fit and returns false, even when logMissing is
    // off. The method's own return value is dropped, except that a Task is started on the
    // component.
    return m->call(c, arg);
}

}  // namespace engine
