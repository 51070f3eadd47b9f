// The identifiers of the local notifications scheduled and not yet
// cancelled, kept in the store under "notification_data" as
// {"notificationID": [...]} so they can be cancelled after a restart.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct NotificationData {
    std::vector<int32_t> notificationID;

    // The stored record; an absent, empty or unreadable text gives an empty list.
    static NotificationData GetInstance();
    // Reads a stored record; an empty text is an empty list. False with *why
    // when the text is no such record; true with *why set when entries that
    // are not identifiers were left out.
    static bool FromJson(const std::string& text, NotificationData& out, std::string* why);
    void SaveInstance() const;
    std::string ToJson() const;
};
