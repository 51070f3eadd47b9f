// The fuzz targets: each takes one input and hands it to the reader the
// program itself uses for that kind of data, exceptions and all. For any
// input a target returns normally, with the reader's first complaint (an
// error, or a warning of what it left out; empty when all was read); a crash, a sanitizer report, a hang or an exception
// that escapes is a finding.
//
// libFuzzer drives them (fuzz/FuzzMain.cpp, scripts/fuzz.sh); the test suite
// runs every input in fuzz/regressions/<target>/ through them
// (tests/FuzzRegressionTest.cpp), so a finding stays fixed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// A scene file; after a NUL byte, optionally the template "fuzz", which the
// scene may place (`{"template": "fuzz"}`). The game's own templates and
// animation controllers are there to be placed too.
std::string sceneLoader(std::string_view input);
// An animation controller file.
std::string animationController(std::string_view input);
// A play script.
std::string script(std::string_view input);
// A session record, whose stored values are then put into a store.
std::string record(std::string_view input);
// A remote-configuration answer: the switches as the game takes them, and
// each text as the more-games list.
std::string remoteSwitches(std::string_view input);
// The stored notification record; what is read must be written back alike.
std::string notificationData(std::string_view input);
// The emulated device's notification schedule file; what is read must be
// written back alike.
std::string notificationSchedule(std::string_view input);
// The player's settings file; what is read must be written back alike.
std::string playerSettings(std::string_view input);
// A command line, the arguments separated by NUL bytes.
std::string options(std::string_view input);

struct Target {
    const char* name;
    std::string (*run)(std::string_view);
};
const std::vector<Target>& targets();

}  // namespace fuzz
