#include "services/NotificationData.h"

#include <nlohmann/json.hpp>

#include "core/Progress.h"
#include "platform/Log.h"
#include "platform/Store.h"

NotificationData NotificationData::GetInstance() {
    NotificationData d;
    const std::string text = engine::Store::instance().getString(progress::kNotificationData, "");
    if (text.empty()) return d;
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_object() && j.contains("notificationID") && j["notificationID"].is_array()) {
        for (auto& v : j["notificationID"])
            if (v.is_number_integer()) d.notificationID.push_back(v.get<int32_t>());
        return d;
    }
    // A damaged record loses only the list of what to cancel.
    engine::Log::error(std::string("store value '") + progress::kNotificationData +
                       "' is not a notification record; starting an empty list");
    return d;
}

void NotificationData::SaveInstance() const { engine::Store::instance().setString(progress::kNotificationData, ToJson()); }

std::string NotificationData::ToJson() const { return nlohmann::json{{"notificationID", notificationID}}.dump(); }
