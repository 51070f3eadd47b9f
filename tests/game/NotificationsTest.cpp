// Local notifications over the desktop's notification plug-in: what is
// cancelled and scheduled at each start, what the store remembers, the
// notification showing when its delay is up, and the launch callback.
#include <gmock/gmock.h>

#include "GameTestSupport.h"
#include "core/Progress.h"
#include "platform/Log.h"
#include "platform/sdk/HostAndroidBridge.h"
#include "services/MyNotification.h"
#include "services/NotificationControl.h"
#include "services/NotificationData.h"

using namespace engine;
using game_tests::GameTest;

namespace {

// Drives NotificationControl through scene starts and reads the outcome from three places: the
// calls recorded by the host bridge, the bridge's list of scheduled notifications and the record
// in the store. SetUp installs a new bridge for the test once the base fixture is up, and its
// toast handler copies the text of a shown notification into toasts. startScene adds the control
// and runs one frame, after which pluginCalls picks out what was sent to the plug-in, in recorded
// order.
class Notifications : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        // Called here and again in TearDown, so that run-wide state neither reaches a test from an
        // earlier one nor is passed on.
        MyNotification::resetRun();
        bridge = std::make_shared<HostAndroidBridge>();
        bridge->setToastHandler([this](const std::string& t, float) { toasts.push_back(t); });
        Services::setAndroid(bridge);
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
    // Filters by class name, so calls to other classes do not shift the counts and indexes the
    // test relies on. The bridge's record accumulates: after a second start, the first start's
    // call is still at index 0.
    std::vector<HostAndroidBridge::Call> pluginCalls() const {
        std::vector<HostAndroidBridge::Call> out;
        for (auto& c : bridge->calls())
            if (c.className == MyNotification::kPluginClass) out.push_back(c);
        return out;
    }
    std::shared_ptr<HostAndroidBridge> bridge;
    std::vector<std::string> toasts;
};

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
    // The identifier is not a fixed number, so it is read back from the call. The same one must
    // then be in the record and in the stored text: 42 would give {"notificationID":[42]}.
    const int first = std::get<int>(calls[0].args[2]);
    EXPECT_GE(first, 0);
    EXPECT_EQ(NotificationData::GetInstance().notificationID, std::vector<int32_t>{first});
    EXPECT_EQ(Store::instance().getString(progress::kNotificationData),
              "{\"notificationID\":[" + std::to_string(first) + "]}");

    startScene();  // a later start
    calls = pluginCalls();
    // One call from the first start and two from this one. The stored identifier has to be
    // cancelled before the new one replaces it in the record, or nothing would know what to
    // cancel.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1].member, "CancelScheduledNotification");
    EXPECT_EQ(std::get<int>(calls[1].args[1]), first);
    EXPECT_EQ(calls[2].member, "startSpecial");
    const int second = std::get<int>(calls[2].args[2]);
    EXPECT_EQ(NotificationData::GetInstance().notificationID, std::vector<int32_t>{second});
    ASSERT_EQ(bridge->scheduled().size(), 1u);
    EXPECT_EQ(bridge->scheduled()[0].id, second);

    // The plug-in shows it once its delay is up.
    seconds(4.5);
    // The delay passed to the plug-in was 5, so 4.5 seconds fall short of it and the further
    // second goes past it.
    EXPECT_TRUE(toasts.empty());
    seconds(1);
    EXPECT_EQ(toasts, std::vector<std::string>{"This is tittle1: Day la mo ta cua noti"});
    EXPECT_TRUE(bridge->scheduled().empty());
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
