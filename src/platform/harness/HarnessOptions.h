// What the harness's options offer the program's own options.
#pragma once

#include <functional>
#include <string>

namespace engine {

struct AppOptions;
class Store;

namespace harness {

// For an option that starts the run from a state of its own (a development
// start at a given point of the program): the run gets a data folder of its
// own, made for it and removed at the end unless --data-dir names one, whose
// store must be empty when the program starts (or the program exits with 2,
// naming `option`). `fill` then writes the start state into the store, after
// a replay has put back its recorded store and before the session (trace,
// record) begins. Called from the option's apply; false with *error set when
// no folder can be made.
bool startFromFreshStore(const std::string& option, AppOptions& opts, std::function<void(Store&)> fill,
                         std::string* error);

}  // namespace harness
}  // namespace engine
