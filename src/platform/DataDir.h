// The folder where the store, logs and settings live.
#pragma once

#include <string>

namespace engine {

// $XDG_DATA_HOME/<name>, else $HOME/.local/share/<name>, else ./<name>-data,
// with the program's name (Application::name()). An empty or relative
// XDG_DATA_HOME is ignored, as the XDG base directory rules require; so is
// an empty HOME.
std::string defaultDataDir();

// Creates the folder (and its parents) if needed and checks it is writable by
// creating and removing a probe file. Returns false with *error (if given)
// naming the folder and the reason.
bool prepareDataDir(const std::string& dir, std::string* error);

}  // namespace engine
