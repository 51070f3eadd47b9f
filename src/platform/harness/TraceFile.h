// The --trace sink: every trace record as one JSON line in a file. Lines are
// buffered and flushed at the end of every frame that wrote any, and when the
// file is closed, so a crash loses at most the frame it happened in.
#pragma once

#include <cstdio>
#include <string>

namespace engine::harness {

class TraceFile {
public:
    TraceFile() = default;
    ~TraceFile() { close(); }
    TraceFile(const TraceFile&) = delete;
    TraceFile& operator=(const TraceFile&) = delete;

    // Creates (truncates) the file and starts receiving records. False with
    // *error naming the file and the reason.
    bool open(const std::string& path, std::string* error);
    void close();
    bool isOpen() const { return file_ != nullptr; }
    void flush();

private:
    std::FILE* file_ = nullptr;
    std::string path_;
    bool dirty_ = false;
    bool failed_ = false;
    int sink_ = 0;
    int hook_ = 0;
};

}  // namespace engine::harness
