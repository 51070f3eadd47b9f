// Reading data files and JSON texts with limits, so that no file can make the
// program read without end, recurse until the stack is gone or stop on an
// exception. Every engine part that reads JSON from outside the program
// (asset files, records, stored records, a server's answer) goes through
// here; docs/DATA_FORMAT.md lists the limits.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace engine {

// Data files: scenes, templates, animation controllers, tables.
inline constexpr size_t kMaxDataFileBytes = 16u << 20;
// Arrays and objects inside one another in one JSON text. The deepest asset
// of the game nests 15; 128 leaves room for any hand-written file.
inline constexpr int kMaxJsonDepth = 128;

// Reads the whole file at `path` into `out`: a regular file, a pipe or a
// device, at most `maxBytes` bytes (a folder is refused). False with *error
// "<path>: what is wrong" (cannot open it, a folder, too large, a read error).
bool readTextFile(const std::string& path, std::string& out, size_t maxBytes, std::string* error);

// Parses `text` as one JSON value. False with *error "<label>: not valid JSON
// at line L, column C: ..." (no label: "not valid JSON at ...") for bad JSON,
// a nesting deeper than `maxDepth` or a number out of the range of a double;
// never throws.
bool parseJsonText(std::string_view text, const std::string& label, nlohmann::json& out, std::string* error,
                   int maxDepth = kMaxJsonDepth);

// readTextFile and parseJsonText in one: the errors name `path`.
bool readJsonFile(const std::string& path, nlohmann::json& out, std::string* error,
                  size_t maxBytes = kMaxDataFileBytes, int maxDepth = kMaxJsonDepth);

// Writes `text` to `path` whole or not at all: written beside it, flushed to
// the disk and renamed over it, so the file is always the old text or the new
// one, whatever stops the program. False with *error naming the file and why;
// the half-written file is removed.
bool writeTextFileAtomically(const std::string& path, const std::string& text, std::string* error);

// "16 MB", "256 KB", "300 bytes": a limit as a reader likes to see it.
std::string byteSizeText(size_t bytes);

}  // namespace engine
