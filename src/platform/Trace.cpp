/*
 * Stamps each record with the clocks and passes it to the registered sinks in the order they were
 * added. Adding and removing keep sinkCount_ equal to the list's size, which is what enabled()
 * tests.
 */
#include "platform/Trace.h"

#include <algorithm>
#include <vector>

#include "platform/Time.h"

namespace engine {
namespace {
// Never destroyed: a sink's owner may be a static that removes it at exit.
std::vector<std::pair<int, Trace::Sink>>& sinks() {
    static auto* s = new std::vector<std::pair<int, Trace::Sink>>;
    return *s;
}
int nextId = 1;
}  // namespace

void Trace::emit(std::string_view type, nlohmann::json fields) {
    if (!fields.is_object()) fields = nlohmann::json::object();
    fields["type"] = std::string(type);
    fields["t"] = Time::time();
    fields["rt"] = Time::realtimeSinceStartup();
    fields["frame"] = Time::frameCount();
    // Looping over a copy lets a sink add or remove sinks while it runs; one removed midway still
    // gets this record, one added starts with the next.
    auto copy = sinks();
    for (auto& [id, s] : copy) s(fields);
}

int Trace::addSink(Sink sink) {
    int id = nextId++;
    sinks().emplace_back(id, std::move(sink));
    sinkCount_ = static_cast<int>(sinks().size());
    return id;
}

void Trace::removeSink(int id) {
    auto& s = sinks();
    s.erase(std::remove_if(s.begin(), s.end(), [&](auto& p) { return p.first == id; }), s.end());
    sinkCount_ = static_cast<int>(s.size());
}

}  // namespace engine
