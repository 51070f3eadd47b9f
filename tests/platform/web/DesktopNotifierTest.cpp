// The desktop's notification service through the program found on the search
// path: the title and text arrive whole, as arguments of their own, and run
// nothing; with no program there is one log line and no crash.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/Log.h"
#include "platform/sdk/DesktopNotifier.h"

using namespace engine;

namespace {

// A program `name` in `dir` that writes each argument it gets on a line of `dir`/args.
void fakeProgram(const std::string& dir, const std::string& name) {
    const std::string path = dir + "/" + name;
    std::ofstream(path) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/args\"\n";
    ::chmod(path.c_str(), 0755);
}

int linesContaining(const LogCapture& log, const std::string& part) {
    int n = 0;
    for (auto& l : log.lines()) n += l.text.find(part) != std::string::npos;
    return n;
}

std::string readAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST(DesktopNotifier, HandsTitleAndTextToTheProgramWholeAndThroughNoShell) {
    const std::string title = "-u critical $(touch pwned) it's";
    const std::string text = "a\\b; rm -rf x";
    struct Case {
        std::vector<std::string> programs;  // installed in the search path
        std::string expected;               // the lines the program was given after its name
    };
    const Case cases[] = {
        {{"notify-send"}, "--app-name=Voltarine\n--\n" + title + "\n" + text + "\n"},
        // notify-send is preferred; gdbus takes GVariant values, quoted.
        {{"notify-send", "gdbus"}, "--app-name=Voltarine\n--\n" + title + "\n" + text + "\n"},
        {{"gdbus"},
         "call\n--session\n--dest\norg.freedesktop.Notifications\n--object-path\n/org/freedesktop/Notifications\n"
         "--method\norg.freedesktop.Notifications.Notify\n'Voltarine'\n0\n''\n"
         "'-u critical $(touch pwned) it\\'s'\n'a\\\\b; rm -rf x'\n[]\n{}\n-1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.programs.back());
        testing_support::TempDir dir;
        for (auto& p : c.programs) fakeProgram(dir.path(), p);
        DesktopNotifier n({"Voltarine", "relative/bin:" + dir.path()});
        EXPECT_EQ(n.program(), dir.path() + "/" + c.programs.front());
        ASSERT_TRUE(n.notify(title, text));
        n.reap(true);
        EXPECT_EQ(readAll(dir.path() + "/args"), c.expected);
        EXPECT_FALSE(std::filesystem::exists(dir.path() + "/pwned"));
        EXPECT_FALSE(std::filesystem::exists("pwned"));
    }
}

TEST(DesktopNotifier, ControlCharactersAreEscapedInAGVariantString) {
    EXPECT_EQ(gvariantString("two\nlines\t'q'"), "'two\\u000alines\\u0009\\'q\\''");
    EXPECT_EQ(gvariantString("Ý"), "'Ý'");
}

TEST(DesktopNotifier, NoProgramOrAFailingOneLogsOnceAndGoesOn) {
    testing_support::TempDir dir;
    LogCapture log;
    {
        DesktopNotifier none({"Voltarine", dir.path()});
        EXPECT_EQ(none.program(), "");
        EXPECT_FALSE(none.notify("t", "x"));
        EXPECT_FALSE(none.notify("t", "x"));
        EXPECT_EQ(linesContaining(log, "neither notify-send nor gdbus is installed"), 1);
    }
    const std::string path = dir.path() + "/notify-send";
    std::ofstream(path) << "#!/bin/sh\nexit 1\n";  // as with no service on the session bus
    ::chmod(path.c_str(), 0755);
    DesktopNotifier failing({"Voltarine", dir.path()});
    ASSERT_TRUE(failing.notify("t", "x"));
    failing.reap(true);
    EXPECT_EQ(linesContaining(log, "failed (exit status 1)"), 1);
}
