// The desktop's notification service through the program found on the search
// path: the title and text arrive whole, as arguments of their own, and run
// nothing; with no program there is one log line and no crash.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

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
    // printf '%s\n' copies an argument without interpreting its backslashes, and dirname "$0" puts
    // the file beside the script whatever the working folder is. The stream is a temporary, closed
    // at the end of this statement; a script still open for writing could not be executed.
    std::ofstream(path) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/args\"\n";
    ::chmod(path.c_str(), 0755);
}

// Counts lines, not occurrences: a line that holds the part twice adds one.
int linesContaining(const LogCapture& log, const std::string& part) {
    int n = 0;
    for (auto& l : log.lines()) n += l.text.find(part) != std::string::npos;
    return n;
}

// A file that is missing reads as an empty string, so a program that never ran shows up as a
// mismatch in the comparison.
std::string readAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST(DesktopNotifier, HandsTitleAndTextToTheProgramWholeAndThroughNoShell) {
    // The title looks like an option, holds a command substitution and has a lone quote, so a lost
    // "--", a shell in between or missing quoting would each change what arrives.
    const std::string title = "-u critical $(touch pwned) it's";
    const std::string text = "a\\b; rm -rf x";
    struct Case {
        std::vector<std::string> programs;  // installed in the search path
        std::string expected;               // the lines the program was given after its name
    };
    // In the gdbus row the title's ' must arrive as \' and the single backslash of the text as
    // two, which C++ source doubles once more. The 0, '', [], {} and -1 fill the remaining
    // parameters of Notify: replaced id, icon, actions, hints and expiry.
    const Case cases[] = {
        {{"notify-send"}, "--app-name=Voltarine\n--\n" + title + "\n" + text + "\n"},
        // notify-send is preferred; gdbus takes GVariant values, quoted.
        {{"notify-send", "gdbus"}, "--app-name=Voltarine\n--\n" + title + "\n" + text + "\n"},
        {{"gdbus"},
         "call\n--session\n--dest\norg.freedesktop.Notifications\n--object-path\n/org/freedesktop/Notifications\n"
         "--method\norg.freedesktop.Notifications.Notify\n--\n'Voltarine'\n0\n''\n"
         "'-u critical $(touch pwned) it\\'s'\n'a\\\\b; rm -rf x'\n[]\n{}\n-1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.programs.back());
        testing_support::TempDir dir;
        for (auto& p : c.programs) fakeProgram(dir.path(), p);
        // A relative entry stands first in the search path, and the program must still be found
        // under the absolute folder after it.
        DesktopNotifier n({"Voltarine", "relative/bin:" + dir.path()});
        EXPECT_EQ(n.program(), dir.path() + "/" + c.programs.front());
        ASSERT_TRUE(n.notify(title, text));
        // The program runs as a process of its own, so it has to be waited for before its args
        // file is read.
        n.reap(true);
        EXPECT_EQ(readAll(dir.path() + "/args"), c.expected);
        // A shell that ran the title would leave this file in its working folder, so both likely
        // places are checked.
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
        // The empty folder is the whole search path, so programs installed on the machine do not
        // matter.
        DesktopNotifier none({"Voltarine", dir.path()});
        EXPECT_EQ(none.program(), "");
        EXPECT_FALSE(none.notify("t", "x"));
        // The second refusal must add no line, which the count of 1 below checks.
        EXPECT_FALSE(none.notify("t", "x"));
        EXPECT_EQ(linesContaining(log, "neither notify-send nor gdbus is installed"), 1);
    }
    const std::string path = dir.path() + "/notify-send";
    std::ofstream(path) << "#!/bin/sh\nexit 1\n";  // as with no service on the session bus
    ::chmod(path.c_str(), 0755);
    DesktopNotifier failing({"Voltarine", dir.path()});
    // Starting the program counts as success here; its exit status is known only once reap has
    // collected it.
    ASSERT_TRUE(failing.notify("t", "x"));
    failing.reap(true);
    EXPECT_EQ(linesContaining(log, "failed (exit status 1)"), 1);
}

// Against a real notification service: a private session bus and a small
// server that owns the service's name and writes down each notification it
// is given. Where dbus-daemon, gdbus or Python's GObject bindings are
// missing, the test is skipped.
TEST(DesktopNotifier, ARealNotificationServiceGetsTheTextsAsGiven) {
    const char* python = "/usr/bin/python3";
    if (access("/usr/bin/dbus-daemon", X_OK) != 0 || access("/usr/bin/gdbus", X_OK) != 0 ||
        std::system("/usr/bin/python3 -c 'from gi.repository import Gio' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no dbus-daemon, gdbus or Python GObject bindings here";
    testing_support::TempDir dir;
    const std::string got = dir.path() + "/got";
    // The server writes to a .part file and renames it, so a waiting test cannot see half a
    // notification. The .ready file is made only after the object is registered.
    std::ofstream(dir.path() + "/server.py") << R"PY(import sys
from gi.repository import Gio, GLib
XML = """<node><interface name="org.freedesktop.Notifications"><method name="Notify">
<arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/><arg type="s" direction="in"/>
<arg type="s" direction="in"/><arg type="as" direction="in"/><arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
<arg type="u" direction="out"/></method></interface></node>"""
def call(conn, sender, path, iface, method, params, inv):
    app, _, _, title, text, _, _, expiry = params.unpack()
    with open(sys.argv[1] + ".part", "w") as f: f.write("\n".join([app, title, text, str(expiry)]))
    import os; os.rename(sys.argv[1] + ".part", sys.argv[1])
    inv.return_value(GLib.Variant("(u)", (1,)))
def acquired(conn, name):
    conn.register_object("/org/freedesktop/Notifications", Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0], call, None, None)
    open(sys.argv[1] + ".ready", "w").close()
Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.Notifications", 0, acquired, None, None)
GLib.MainLoop().run()
)PY";
    // With --fork the daemon moves to the background and the started command ends, so pclose does
    // not wait for the bus itself. The address is printed first, then the process id, each on its
    // own line.
    FILE* bus = popen("/usr/bin/dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
    ASSERT_NE(bus, nullptr);
    char line[512] = {};
    std::string address = fgets(line, sizeof line, bus) ? line : "";
    const pid_t busPid = fgets(line, sizeof line, bus) ? static_cast<pid_t>(std::atol(line)) : 0;
    pclose(bus);
    while (!address.empty() && address.back() == '\n') address.pop_back();
    ASSERT_FALSE(address.empty());
    // An id of 0 means the line was missing, and kill() with 0 would signal the test's own process
    // group.
    ASSERT_GT(busPid, 0);
    const char* before = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // A copy, since setenv may invalidate the pointer from getenv; afterwards that pointer only
    // tells whether the variable was set.
    const std::string saved = before ? before : "";
    // Set before the fork, so that the server inherits the private bus, and before notify, so that
    // gdbus finds the same one.
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    pid_t server = fork();
    if (server == 0) {
        execl(python, python, (dir.path() + "/server.py").c_str(), got.c_str(), static_cast<char*>(nullptr));
        // Reached only when exec fails; _exit ends the child without running the test program's
        // exit handlers or flushing its copied buffers.
        _exit(127);
    }
    auto waitFor = [](const std::string& path) {
        // 500 waits of 10 ms, so about five seconds at most.
        for (int i = 0; i < 500 && !std::filesystem::exists(path); ++i) usleep(10000);
        return std::filesystem::exists(path);
    };
    const bool ready = waitFor(got + ".ready");
    // The folder holds gdbus alone, so the preferred notify-send is not picked even where it is
    // installed.
    std::filesystem::create_symlink("/usr/bin/gdbus", dir.path() + "/gdbus");
    DesktopNotifier n({"Voltarine", dir.path()});
    const std::string title = "-u critical it's \"quoted\"";
    const std::string text = "a\\b\ntwo lines, Ý";
    const bool started = ready && n.notify(title, text);
    n.reap(true);
    const bool delivered = started && waitFor(got);
    // Everything is taken down before the assertions below, because a failing ASSERT returns at
    // once and would leave both processes running and the variable changed. Only the server is
    // waited for: the forked bus daemon is not a child of this process.
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    kill(busPid, SIGTERM);
    if (before) setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
    else unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ASSERT_TRUE(ready) << "the stand-in service did not come up";
    ASSERT_TRUE(delivered);
    // The quotes, the backslash and the line break are back in their plain form, which shows that
    // the service undid the GVariant escaping exactly.
    EXPECT_EQ(readAll(got), "Voltarine\n" + title + "\n" + text + "\n-1");
}
