#include "platform/harness/TraceFile.h"

#include <cerrno>
#include <cstring>

#include "platform/Log.h"
#include "platform/Trace.h"
#include "platform/harness/FrameHooks.h"

namespace engine::harness {

bool TraceFile::open(const std::string& path, std::string* error) {
    close();
    file_ = std::fopen(path.c_str(), "w");
    if (!file_) {
        *error = "cannot write the trace file '" + path + "': " + std::strerror(errno);
        return false;
    }
    path_ = path;
    failed_ = false;
    sink_ = Trace::addSink([this](const nlohmann::json& rec) {
        if (!file_) return;
        // Log lines and names may hold bytes that are not UTF-8; they are
        // replaced rather than losing the record.
        std::string line = rec.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        line += '\n';
        if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() && !failed_) {
            failed_ = true;  // reported once; the game goes on without its trace
            std::string why = std::strerror(errno);
            Log::error("the trace file '" + path_ + "' cannot be written: " + why);
        }
        dirty_ = true;
    });
    hook_ = addEndOfFrameHook([this] { flush(); });
    return true;
}

void TraceFile::flush() {
    if (file_ && dirty_) std::fflush(file_);
    dirty_ = false;
}

void TraceFile::close() {
    if (!file_) return;
    Trace::removeSink(sink_);
    removeFrameHook(hook_);
    std::fclose(file_);
    file_ = nullptr;
}

}  // namespace engine::harness
