// Local notifications over the desktop's notification plug-in: what is
// cancelled and scheduled at each start, what the store remembers, the
// notification delivered outside the game when its hours are up (also after
// the program was closed), and the launch callback.
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "GameTestSupport.h"
#include "core/Progress.h"
#include "platform/Log.h"
#include "platform/Trace.h"
#include "platform/sdk/HostAndroidBridge.h"
#include "services/MyNotification.h"
#include "services/NotificationControl.h"
#include "services/NotificationData.h"

using namespace engine;
using game_tests::GameTest;

namespace {

class Notifications : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        MyNotification::resetRun();
        restart();
    }
    // A new process of the game: a new bridge over the schedule file.
    void restart() {
        HostAndroidBridge::Settings s;
        s.file = schedule.path() + "/notifications.json";
        s.clock = [this] { return now; };
        s.deliver = [this](const HostAndroidBridge::Notification& n) { desktop.push_back(n.title + " | " + n.text); };
        bridge = std::make_shared<HostAndroidBridge>(s);
        bridge->setToastHandler([this](const std::string& t, float) { toasts.push_back(t); });
        Services::setAndroid(bridge);
        MyNotification::resetRun();
    }
    void TearDown() override {
        MyNotification::resetRun();
        GameTest::TearDown();
    }
    // A start of the scene that holds the control.
    void startScene() {
        eng().createObject("Notify")->addComponent<NotificationControl>();
        frames(1);
    }
    std::vector<HostAndroidBridge::Call> pluginCalls() const {
        std::vector<HostAndroidBridge::Call> out;
        for (auto& c : bridge->calls())
            if (c.className == MyNotification::kPluginClass) out.push_back(c);
        return out;
    }
    testing_support::TempDir schedule;
    int64_t now = 1'800'000'000;  // the wall clock, in seconds
    std::vector<std::string> desktop;  // what reached the desktop's notification service
    std::shared_ptr<HostAndroidBridge> bridge;
    std::vector<std::string> toasts;
};

constexpr int64_t kHour = 3600;
std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
const std::string kDelivered = "This is tittle1 | Day la mo ta cua noti";

}  // namespace

TEST_F(Notifications, EachStartReplacesTheEarlierNotificationByOne) {
    startScene();  // first run: nothing stored
    auto calls = pluginCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].member, "startSpecial");
    ASSERT_EQ(calls[0].args.size(), 7u);
    EXPECT_EQ(std::get<std::string>(calls[0].args[1]), AndroidBridge::playerClass());
    EXPECT_EQ(std::get<std::string>(calls[0].args[3]), "This is tittle1");
    EXPECT_EQ(std::get<std::string>(calls[0].args[4]), "Day la mo ta cua noti");
    EXPECT_EQ(std::get<int>(calls[0].args[5]), 5);
    EXPECT_EQ(std::get<std::string>(calls[0].args[6]), "special noti");
    const int first = std::get<int>(calls[0].args[2]);
    EXPECT_GE(first, 0);
    EXPECT_EQ(NotificationData::GetInstance().notificationID, std::vector<int32_t>{first});
    EXPECT_EQ(Store::instance().getString(progress::kNotificationData),
              "{\"notificationID\":[" + std::to_string(first) + "]}");

    startScene();  // a later start
    calls = pluginCalls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1].member, "CancelScheduledNotification");
    EXPECT_EQ(std::get<int>(calls[1].args[1]), first);
    EXPECT_EQ(calls[2].member, "startSpecial");
    const int second = std::get<int>(calls[2].args[2]);
    EXPECT_EQ(NotificationData::GetInstance().notificationID, std::vector<int32_t>{second});
    ASSERT_EQ(bridge->scheduled().size(), 1u);
    EXPECT_EQ(bridge->scheduled()[0].id, second);

    EXPECT_EQ(bridge->scheduled()[0].due, now + 5 * kHour);
}

// The delay counts hours of the wall clock. When they are up the notification
// goes to the desktop's service, the log and the trace, once, and never onto
// the game's screen.
TEST_F(Notifications, ADueNotificationIsDeliveredOutsideTheGameOnce) {
    std::vector<nlohmann::json> traced;
    const int sink = Trace::addSink([&](const nlohmann::json& r) {
        if (r.value("op", "") == "notification") traced.push_back(r);
    });
    LogCapture log;
    startScene();
    now += 5 * kHour - 1;
    seconds(2);
    EXPECT_TRUE(desktop.empty());
    now += 1;
    seconds(2);
    Trace::removeSink(sink);
    EXPECT_EQ(desktop, std::vector<std::string>{kDelivered});
    ASSERT_EQ(traced.size(), 1u);
    EXPECT_EQ(traced[0]["title"], "This is tittle1");
    EXPECT_EQ(traced[0]["text"], "Day la mo ta cua noti");
    EXPECT_EQ(game_tests::countContaining(log, "notification delivered"), 1);
    EXPECT_TRUE(bridge->scheduled().empty());
    EXPECT_TRUE(toasts.empty());
    EXPECT_TRUE(bridge->toastsShown().empty());
}

// The schedule outlives the program, as a device's does: a start before the
// notification is due cancels it (nothing is delivered); one after it fell
// due finds it delivered, at once, before the game's cancel comes.
TEST_F(Notifications, TheScheduleOutlivesTheProgram) {
    startScene();
    const int first = bridge->scheduled().at(0).id;
    now += 4 * kHour;
    restart();
    ASSERT_EQ(bridge->scheduled().size(), 1u);
    EXPECT_EQ(bridge->scheduled()[0].id, first);
    startScene();
    ASSERT_EQ(bridge->scheduled().size(), 1u);
    EXPECT_NE(bridge->scheduled()[0].id, first);
    EXPECT_TRUE(desktop.empty());

    now += 6 * kHour;  // closed meanwhile: the second fell due
    restart();
    startScene();
    EXPECT_EQ(desktop, std::vector<std::string>{kDelivered});
    ASSERT_EQ(bridge->scheduled().size(), 1u);  // the third start's own
    restart();
    EXPECT_EQ(bridge->scheduled().size(), 1u);
    EXPECT_TRUE(toasts.empty());
}

// A schedule file that cannot be read is kept aside with an error naming it,
// and the game schedules afresh.
TEST_F(Notifications, ADamagedScheduleFileIsMovedAsideAndNamed) {
    const std::string file = schedule.path() + "/notifications.json";
    for (const char* bad : {"{not json", R"({"scheduled": [{"id": 1, "title": "t"}]})", "[]"}) {
        SCOPED_TRACE(bad);
        std::filesystem::remove(file + ".bad");
        schedule.write("notifications.json", bad);
        LogCapture log;
        restart();
        EXPECT_TRUE(bridge->scheduled().empty());
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_NE(log.lines()[0].text.find(file), std::string::npos) << log.lines()[0].text;
        EXPECT_EQ(readFile(file + ".bad"), bad);
        startScene();
        restart();
        EXPECT_EQ(bridge->scheduled().size(), 1u);
    }
}

TEST_F(Notifications, TheLaunchCallbackIsReadOnceAndADamagedRecordStartsEmpty) {
    bridge->setLaunchExtra("call_back", "special noti");
    EXPECT_EQ(MyNotification::GetNotificationCallback(), "special noti");
    // Reading the extra uses it up, so one launch cannot be acted on twice.
    EXPECT_EQ(MyNotification::GetNotificationCallback(), "");

    Store::instance().setString(progress::kNotificationData, "{not json");
    LogCapture log;
    EXPECT_TRUE(NotificationData::GetInstance().notificationID.empty());
    EXPECT_EQ(log.lines().size(), 1u);
    // Numbers no identifier can be are left out, not wrapped into one.
    Store::instance().setString(progress::kNotificationData,
                                R"({"notificationID": [12, 4294967298, -3000000000, 1e400, 7]})");
    // A single unreadable number rejects the whole text, so 12 and 7 are lost with it.
    EXPECT_TRUE(NotificationData::GetInstance().notificationID.empty()) << "1e400 is no JSON number";
    Store::instance().setString(progress::kNotificationData, R"({"notificationID": [12, 4294967298, -3000000000, 7]})");
    // Wrapped to 32 bits, 4294967298 would turn into 2 and -3000000000 into 1294967296, both of
    // which look like real identifiers.
    EXPECT_EQ(NotificationData::GetInstance().notificationID, (std::vector<int32_t>{12, 7}));
    MyNotification::CancelAllScheduleNotification();
    // Cancelling leaves a record with an empty list rather than removing the key.
    EXPECT_EQ(Store::instance().getString(progress::kNotificationData), "{\"notificationID\":[]}");
}
