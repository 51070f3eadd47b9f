// The keys of the persisted progress and settings, over the device store.
// Every key the game uses is named here once; absent keys read as the
// defaults listed beside them. Writes go straight to the store (which traces
// them and persists them by itself).
#pragma once

#include <string>

#include "platform/Store.h"

namespace progress {

inline constexpr const char* kCurrentLevel = "CurrentLevel";      // 0
inline constexpr const char* kFreeMode = "FreeMode";              // 0
inline constexpr const char* kUnlockedLevels = "UnlockedLevels";  // 0
inline constexpr const char* kLevelPoints = "LevelPoints";        // 0
inline constexpr const char* kIdUnlock = "idUnlock";              // 0
inline constexpr const char* kUnlockSkill = "UnlockSkill";        // + id, 0
inline constexpr const char* kSkip = "Skip";                      // 0
inline constexpr const char* kIsFirstTime = "IsFirstTime";        // 0
inline constexpr const char* kNotificationData = "notification_data";  // "" (text)
inline constexpr const char* kRemoteForceAds = "remote_force_ads";     // 1
inline constexpr const char* kShowBanner = "showBanner";               // 0
inline constexpr const char* kAdsStartApp = "ads_startapp";            // 0
inline constexpr const char* kTimeLoadStartApp = "time_load_startapp"; // 0
inline constexpr const char* kShowMoreGame = "show_moregame";          // 0
inline constexpr const char* kUnlocked = "Unlocked";                   // 0
inline constexpr const char* kStartupAdShown = "startup_ad_shown";     // 0: the start-up advert has not been asked for
inline constexpr const char* kLevelStars = "LevelStars";               // + mission level index, 0: never won (LevelStars)

// Mission levels are indices 0..29; 30 is free mode.
inline constexpr int kLastMissionLevel = 29;
inline constexpr int kFreeModeLevel = 30;

inline int getInt(const std::string& key, int def = 0) { return engine::Store::instance().getInt(key, def); }
inline void setInt(const std::string& key, int v) { engine::Store::instance().setInt(key, v); }
inline std::string unlockSkillKey(int id) { return std::string(kUnlockSkill) + std::to_string(id); }
inline bool skillUnlocked(int id) { return getInt(unlockSkillKey(id)) == 1; }

}  // namespace progress
