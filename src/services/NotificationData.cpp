/*
 * Converts the list of notification identifiers to and from its JSON record in the store.
 * GetInstance returns a separate copy on each call, so a caller loads, changes and then calls
 * SaveInstance; a change that is not saved is lost.
 */
#include "services/NotificationData.h"

#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

#include "core/Progress.h"
#include "platform/JsonFile.h"
#include "platform/Log.h"
#include "platform/Store.h"

NotificationData NotificationData::GetInstance() {
    NotificationData d;
    const std::string text = engine::Store::instance().getString(progress::kNotificationData, "");
    std::string why;
    const bool read = FromJson(text, d, &why);
    // Two cases are reported: an unreadable record as an error, and a readable one with entries
    // left out as a warning.
    if (!read || !why.empty()) {
        std::string line = "store value '";
        line += progress::kNotificationData;
        // A damaged record loses only the list of what to cancel.
        line += read ? "': " + why : "' is not a notification record (" + why + "); starting an empty list";
        if (read) engine::Log::warning(line);
        else engine::Log::error(line);
    }
    return d;
}

bool NotificationData::FromJson(const std::string& text, NotificationData& out, std::string* why) {
    // Reset first, so every failing return leaves an empty list.
    out = NotificationData{};
    if (text.empty()) return true;
    nlohmann::json j;
    std::string error;
    if (!engine::parseJsonText(text, "the text", j, &error)) {
        if (why) *why = error;
        return false;
    }
    if (!j.is_object() || !j.contains("notificationID") || !j["notificationID"].is_array()) {
        if (why) *why = "expected an object with a \"notificationID\" array";
        return false;
    }
    size_t skipped = 0;
    // The unsigned test has to come before the signed reads: 18446744073709551615 read as int64_t
    // would turn into -1 and pass the range check. Fractional forms such as 7.0 are not integers
    // to the parser and are skipped as well.
    for (auto& v : j["notificationID"]) {
        // Only what a 32-bit identifier can be; anything else was never scheduled by the game.
        if (v.is_number_integer() && !(v.is_number_unsigned() && v.get<uint64_t>() > uint64_t(INT32_MAX)) &&
            v.get<int64_t>() >= std::numeric_limits<int32_t>::min() && v.get<int64_t>() <= std::numeric_limits<int32_t>::max())
            out.notificationID.push_back(static_cast<int32_t>(v.get<int64_t>()));
        else
            ++skipped;
    }
    if (skipped && why) *why = std::to_string(skipped) + " entries that are not 32-bit identifiers were left out";
    return true;
}

void NotificationData::SaveInstance() const { engine::Store::instance().setString(progress::kNotificationData, ToJson()); }

// Identifiers 5 and 7 give {"notificationID":[5,7]}, the form FromJson reads back.
std::string NotificationData::ToJson() const { return nlohmann::json{{"notificationID", notificationID}}.dump(); }
