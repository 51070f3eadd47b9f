// The web client against a real server on the loopback address: pictures
// that are good, garbage, endless, too large or never sent; refused
// addresses; results only on the caller's loop; cancelling and shutting down.
#include <gtest/gtest.h>

#include <optional>

#include "LoopbackHttpServer.h"
#include "WebTestSupport.h"
#include "platform/sdk/WebClient.h"

using namespace engine;
using web_tests::LoopbackHttpServer;
using web_tests::Reply;

namespace {

using E = WebResult::Error;

// Fetches `url` and waits for the answer on this thread.
std::optional<WebResult> fetch(WebClient& client, const std::string& url, WebOptions o) {
    // The callback fills this local while pumpUntil polls. Empty means its default five seconds
    // ran out, ten times the timeouts that quick() allows.
    std::optional<WebResult> got;
    client.get(url, o, [&](WebResult&& r) { got = std::move(r); });
    web_tests::pumpUntil([&] { return got.has_value(); }, [&] { client.poll(); });
    return got;
}

// Half-second timeouts end the silent route soon, and 64 KiB sits between the tiny pictures served
// and the 200 KiB body that has to be turned down.
WebOptions quick(bool picture = true) {
    WebOptions o;
    o.timeoutSeconds = 0.5;
    o.connectTimeoutSeconds = 0.5;
    o.maxBytes = 64 * 1024;
    o.decodeImage = picture;
    return o;
}

struct DownloadCase {
    const char* name;
    Reply reply;
    E error;
    friend void PrintTo(const DownloadCase& c, std::ostream* os) { *os << c.name; }
};

class Downloads : public ::testing::TestWithParam<DownloadCase> {};

TEST_P(Downloads, EndAsTheServerMakesThem) {
    LoopbackHttpServer server;
    server.route("/icon", GetParam().reply);
    WebClient client;
    auto r = fetch(client, server.url("/icon"), quick());
    ASSERT_TRUE(r.has_value()) << "no answer in time";
    EXPECT_EQ(r->error, GetParam().error) << r->message;
    // The server counts a request before it picks the reply, so silent, endless and failing routes
    // are counted here too.
    EXPECT_EQ(server.hits("/icon"), 1) << "one request, no retry";
    if (r->ok()) {
        EXPECT_EQ(r->image.width, 3);
        EXPECT_EQ(r->image.height, 2);
        ASSERT_EQ(r->image.rgba.size(), 3u * 2 * 4);
        EXPECT_EQ(r->image.rgba[0], 200);
        EXPECT_EQ(r->image.rgba[1], 10);
    } else {
        // A failure brings a reason but no partial data, even when bytes did arrive, as with the
        // 404's "gone".
        EXPECT_FALSE(r->message.empty());
        EXPECT_TRUE(r->image.rgba.empty());
        EXPECT_TRUE(r->body.empty());
    }
}

Reply answer(int status, std::string body, std::vector<std::pair<std::string, std::string>> h = {}) {
    return Reply{status, std::move(body), std::move(h), Reply::Kind::Answer};
}

// The picture cut at 60 bytes keeps its PNG signature and header, so it is the pixel data that
// turns out broken. TooLargeByItsLength announces 204800 bytes against a limit of 65536, while
// Endless sends no length and has to be stopped by what arrives. The closing lambda makes each
// name the test's suffix, so names must be unique and without spaces.
INSTANTIATE_TEST_SUITE_P(
    Icons, Downloads,
    ::testing::Values(
        DownloadCase{"Good", answer(200, web_tests::pngBytes(3, 2, 200, 10, 20)), E::None},
        DownloadCase{"Garbage", answer(200, "<html>not a picture</html>"), E::BadImage},
        DownloadCase{"TruncatedPicture", answer(200, web_tests::pngBytes(64, 64, 1, 2, 3).substr(0, 60)), E::BadImage},
        DownloadCase{"TooLargeByItsLength", answer(200, std::string(200 * 1024, 'x')), E::TooLarge},
        DownloadCase{"Endless", Reply::endless(), E::TooLarge},
        DownloadCase{"NeverAnswers", Reply::silent(), E::Timeout},
        DownloadCase{"NotFound", answer(404, "gone"), E::HttpStatus},
        DownloadCase{"RedirectOutOfTheWeb", answer(302, "", {{"Location", "file:///etc/passwd"}}), E::Refused}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WebClient, RefusesAddressesThatAreNotPlainWebAddresses) {
    WebClient client;
    // The last two have a proper scheme and host; the raw space and the newline alone make them
    // unacceptable.
    for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/", "javascript:alert(1)",
                            "", "http://127.0.0.1/a b", "http://127.0.0.1/\n"}) {
        SCOPED_TRACE(url);
        std::optional<WebResult> got;
        client.get(url, quick(), [&](WebResult&& r) { got = std::move(r); });
        EXPECT_FALSE(got.has_value()) << "answers only from poll()";
        client.poll();
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->error, E::Refused);
        EXPECT_FALSE(got->message.empty());
    }
    // An empty reason means the address is accepted; the capitals show that the scheme's case does
    // not matter.
    EXPECT_EQ(WebClient::refusal("HTTPS://example.test/x"), "");
}

TEST(WebClient, ADeadServerIsANetworkError) {
    int port;
    {
        // Lives just long enough to be given a free port. Its destructor closes the listening
        // socket, so the fetch below finds nobody there.
        LoopbackHttpServer gone;
        port = gone.port();
    }
    WebClient client;
    auto r = fetch(client, "http://127.0.0.1:" + std::to_string(port) + "/icon", quick());
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->error, E::Network) << r->message;
}

TEST(WebClient, KeepsTheBodyStatusAndRetryAfterOfAnAnswer) {
    LoopbackHttpServer server;
    server.route("/config", answer(200, "{\"a\": 1}"));
    // The blanks around 120 go out as they stand; the client is expected to trim them.
    server.route("/busy", answer(429, "slow down", {{"Retry-After", " 120 "}}));
    server.route("/moved", answer(301, "", {{"Location", "/config"}}));
    WebClient client;
    // The relative Location is followed to /config, so the status is the final 200 and not the
    // 301. Passing false keeps the body as text instead of decoding a picture.
    auto ok = fetch(client, server.url("/moved"), quick(false));
    ASSERT_TRUE(ok.has_value());
    EXPECT_TRUE(ok->ok()) << ok->message;
    EXPECT_EQ(ok->status, 200);
    EXPECT_EQ(ok->body, "{\"a\": 1}");
    auto busy = fetch(client, server.url("/busy"), quick(false));
    ASSERT_TRUE(busy.has_value());
    EXPECT_EQ(busy->error, E::HttpStatus);
    EXPECT_EQ(busy->status, 429);
    EXPECT_EQ(busy->retryAfter, "120");
}

TEST(WebClient, ManyTransfersRunAtOnceAndASilentServerHoldsUpNoOther) {
    LoopbackHttpServer server;
    server.route("/slow", Reply::silent());
    server.route("/icon", answer(200, web_tests::pngBytes(1, 1, 9, 9, 9)));
    WebClient client;
    WebOptions slow = quick();
    // Longer than the two seconds allowed for the icons below, so this transfer cannot time out
    // first and spoil the pending count.
    slow.timeoutSeconds = 3;
    std::optional<WebResult> s;
    client.get(server.url("/slow"), slow, [&](WebResult&& r) { s = std::move(r); });
    int good = 0;
    for (int i = 0; i < 4; ++i) client.get(server.url("/icon"), quick(), [&](WebResult&& r) { good += r.ok(); });
    ASSERT_TRUE(web_tests::pumpUntil([&] { return good == 4; }, [&] { client.poll(); }, std::chrono::seconds(2)));
    EXPECT_FALSE(s.has_value()) << "the silent one is still waiting";
    EXPECT_EQ(client.pending(), 1u);
}

TEST(WebClient, CancelledOrShutDownRequestsNeverCallBack) {
    LoopbackHttpServer server;
    server.route("/icon", answer(200, web_tests::pngBytes(1, 1, 1, 1, 1)));
    server.route("/slow", Reply::silent());
    // Declared outside the client's scope, so it can be read after the client is gone and a late
    // callback would still have a live flag to set.
    bool called = false;
    {
        WebClient client;
        WebClient::Id id = client.get(server.url("/icon"), quick(), [&](WebResult&&) { called = true; });
        client.cancel(id);
        client.get(server.url("/slow"), quick(), [&](WebResult&&) { called = true; });
        // Gives the slow transfer time to start, yet stays well under its half-second timeout.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Destroyed with a transfer in flight: the worker stops and is joined.
    }
    EXPECT_FALSE(called);
}

}  // namespace
