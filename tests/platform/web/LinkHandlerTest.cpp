// The link handler: the argument vector each kind of link the game opens
// turns into (hostile ids included), the links it refuses, that the opener
// gets the link as one argument with no shell in between, and the trace of
// links in runs that open nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "TestSupport.h"
#include "platform/Application.h"
#include "platform/Trace.h"
#include "platform/sdk/LinkHandler.h"

using namespace engine;

namespace {

// The launch address given to each handler below is only the host part; the path and the id
// parameter seen here are what the handler must add when it rewrites a market link.
const std::string kStorePage = "https://store.example/store/apps/details?id=";

struct LinkCase {
    const char* name;
    std::string link;
    std::string opened;  // the second argument; "" when refused
    // GoogleTest finds this friend by argument-dependent lookup and prints the case's name in
    // failure messages instead of a dump of the struct.
    friend void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }
};

class Links : public ::testing::TestWithParam<LinkCase> {};

TEST_P(Links, BecomeTheOpenerAndOneArgument) {
    // With the last setting false, open() checks the link but starts no process, so an accepted
    // link comes back as Recorded.
    LinkHandler h({"xdg-open", "https://store.example", false});
    std::string why;
    std::vector<std::string> argv = h.command(GetParam().link, &why);
    // An empty expectation selects the refusal branch: command() must return no arguments and give
    // a reason, and open() must agree with it.
    if (GetParam().opened.empty()) {
        EXPECT_TRUE(argv.empty());
        EXPECT_FALSE(why.empty());
        EXPECT_EQ(h.open(GetParam().link), LinkHandler::Result::Refused);
    } else {
        EXPECT_EQ(argv, (std::vector<std::string>{"xdg-open", GetParam().opened})) << why;
        EXPECT_EQ(h.open(GetParam().link), LinkHandler::Result::Recorded);
    }
}

// The last argument turns each name into part of the test's name, so names must be unique and hold
// only letters, digits or underscores. HostileIdEncoded expects its escapes back unchanged: %20
// must not become %2520.
INSTANTIATE_TEST_SUITE_P(
    Kinds, Links,
    ::testing::Values(
        // The rating's store-application link opens the store's web page on a desktop.
        LinkCase{"Rating", "market://details?id=com.studio.voltarine", kStorePage + "com.studio.voltarine"},
        LinkCase{"CrossPromotion", kStorePage + "com.other.game", kStorePage + "com.other.game"},
        LinkCase{"CrossPromotionEmptyId", kStorePage, kStorePage},
        LinkCase{"ConsentPrivacy", "https://voltarine.example/privacy", "https://voltarine.example/privacy"},
        LinkCase{"ConsentTermsPlainHttp", "http://voltarine.example/terms", "http://voltarine.example/terms"},
        LinkCase{"HostileIdEncoded", kStorePage + urlEncode("a b\"c'd;e$(touch pwned)`id`"),
                 kStorePage + "a%20b%22c%27d%3Be%24%28touch%20pwned%29%60id%60"},
        LinkCase{"RawSpace", kStorePage + "a b", ""},
        LinkCase{"RawQuote", kStorePage + "a\"b", ""},
        LinkCase{"RawNewline", kStorePage + "a\nb", ""},
        LinkCase{"BadEscape", kStorePage + "a%zz", ""},
        LinkCase{"File", "file:///etc/passwd", ""},
        LinkCase{"Script", "javascript:alert(1)", ""},
        LinkCase{"Mail", "mailto:someone@voltarine.example", ""},
        LinkCase{"StoreSearch", "market://search?q=robots", ""},
        LinkCase{"NoHost", "https:///store", ""},
        LinkCase{"OptionLike", "--help", ""},
        LinkCase{"Empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UrlEncode, KeepsOnlyUnreservedCharacters) {
    EXPECT_EQ(urlEncode("com.Game_1-x~"), "com.Game_1-x~");
    // Escaping the percent sign too means that encoding twice gives a different string: a space
    // becomes %20, then %2520.
    EXPECT_EQ(urlEncode("a b&c=d/e?f#g%"), "a%20b%26c%3Dd%2Fe%3Ff%23g%25");
    // Encoding works byte by byte, so a two-byte UTF-8 character yields two escapes, and a small
    // value keeps its leading zero.
    EXPECT_EQ(urlEncode("\xC3\xA9\x01"), "%C3%A9%01");
    EXPECT_EQ(urlEncode(""), "");
}

// The opener is a script that writes each argument it gets on a line. A link
// full of shell syntax arrives whole, as one argument, and runs nothing.
TEST(LinkHandlerLaunch, StartsTheOpenerWithTheLinkAsOneArgumentAndNoShell) {
    testing_support::TempDir dir;
    std::string out = dir.path() + "/args.txt";
    std::string opener = dir.path() + "/opener";
    {
        // The inner scope closes the stream before the script is run; Linux refuses to execute a
        // file that is still open for writing.
        std::ofstream s(opener);
        // The script writes to a .part file and renames it, so the polling loop below can't see
        // the output file half written.
        s << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << out << ".part'\nmv '" << out
          << ".part' '" << out << "'\n";
    }
    ::chmod(opener.c_str(), 0755);
    std::string pwned = dir.path() + "/pwned";
    // A raw space would get the link refused, so $IFS takes its place: a shell would expand it to
    // whitespace and run touch, creating the marker file.
    std::string link = "https://voltarine.example/a;touch$IFS" + pwned + ";b$(touch$IFS" + pwned + ")&c='d'";
    LinkHandler h({opener, "https://store.example", true});
    ASSERT_EQ(h.open(link), LinkHandler::Result::Opened);
    // The script runs as its own process, so its output is polled for up to five seconds. On a
    // timeout the text read stays empty and the comparison fails.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!std::filesystem::exists(out) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::ifstream in(out);
    std::stringstream got;
    got << in.rdbuf();
    // The script ends each argument with a newline, so a link split in two would show an extra
    // line.
    EXPECT_EQ(got.str(), link + "\n");
    EXPECT_FALSE(std::filesystem::exists(pwned));
    EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST(LinkHandlerLaunch, AnOpenerThatCannotStartFailsWithoutThrowing) {
    // The link itself is acceptable, so Failed here comes from starting the opener and stays
    // distinct from Refused.
    LinkHandler h({"/nonexistent/opener", "https://store.example", true});
    EXPECT_EQ(h.open("https://voltarine.example/privacy"), LinkHandler::Result::Failed);
}

TEST(OpenUrl, TracesEveryLinkWithWhatTheHandlerDid) {
    Application::resetForTests();
    std::vector<nlohmann::json> records;
    // The sink captures the local vector by reference, so it must be removed before this test
    // returns.
    int sink = Trace::addSink([&](const nlohmann::json& r) {
        if (r["type"] == "open_url") records.push_back(r);
    });
    Application::openURL("https://voltarine.example/terms");  // no handler: recorded
    // The lambda shares ownership, which keeps the handler alive for as long as the installed
    // callback exists.
    auto h = std::make_shared<LinkHandler>(LinkHandler::Settings{"xdg-open", "https://store.example", false});
    Application::setUrlHandler([h](const std::string& url) {
        return std::string(h->open(url) == LinkHandler::Result::Refused ? "refused" : "recorded");
    });
    Application::openURL("market://details?id=x");
    Application::openURL("file:///etc/passwd");
    // Clean-up comes before the assertions because a failing ASSERT_EQ returns at once and would
    // leave the sink and handler in place for later tests.
    Trace::removeSink(sink);
    Application::resetForTests();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0]["result"], "recorded");
    // The trace keeps the link as the game asked for it, not the web page it is turned into.
    EXPECT_EQ(records[1]["url"], "market://details?id=x");
    EXPECT_EQ(records[1]["result"], "recorded");
    EXPECT_EQ(records[2]["result"], "refused");
}

}  // namespace
