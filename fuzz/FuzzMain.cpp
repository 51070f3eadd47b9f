// One libFuzzer program per target: VT_FUZZ_TARGET names the function of
// FuzzTargets.h this program feeds.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzTargets.h"
#include "platform/Log.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Every broken input is an error line; millions of them say nothing.
    engine::Log::setErrorsToStderr(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::VT_FUZZ_TARGET(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
