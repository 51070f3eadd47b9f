// The event trace: what an observer of the game can see (scene loads, log
// lines, store writes, analytics, adverts, screens shown, health, points...),
// as JSON records stamped with game time and frame number. Off by default; a
// disabled trace costs one branch at each emit site:
//     if (Trace::enabled()) Trace::emit("scene", {{"name", name}});
#pragma once

#include <functional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace engine {

class Trace {
public:
    using Sink = std::function<void(const nlohmann::json&)>;

    static bool enabled() { return sinkCount_ > 0; }
    // Adds "type", "t" (game time), "rt" (real time) and "frame" to `fields`
    // and hands the record to every sink.
    static void emit(std::string_view type, nlohmann::json fields);

    static int addSink(Sink sink);
    static void removeSink(int id);

private:
    static inline int sinkCount_ = 0;
};

}  // namespace engine
