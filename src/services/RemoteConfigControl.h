// The remote switches of the adverts and the cross-promotion: fetched at
// every start, applied at once and kept in the store, so that a start
// without network uses the values last fetched. Lives on the ad manager's
// object in the splash scene, which is kept across scene loads.
#pragma once

#include "platform/Engine.h"
#include "platform/sdk/RemoteConfig.h"

class RemoteConfigControl : public engine::Behaviour {
    VT_COMPONENT(RemoteConfigControl)
public:
    // The controller the later scenes read: the last one created.
    static inline engine::Ref<RemoteConfigControl> instance;
    // The remote text that carries the more-games list, in the list's record
    // form ({"apps": [{"Pkn": ..., "Icon": ...}, ...]}); handed to the ad
    // manager when a fetch succeeds.
    static constexpr const char* kMoreGamesKey = "moregame_apps";

    int forceAds = 1;
    int showBanner = 0;
    int ads_startapp = 0;
    int time_load_startapp = 0;
    int show_moregame = 0;

    void FetchDataAsync();

    // A remote number as a switch: truncated toward zero and held to the
    // range of a 32-bit integer (a number beyond it is the nearest end; one
    // that is no number at all is 0). *clamped (if given) says whether the
    // value had to be changed more than by the truncation.
    static int toSwitch(double value, bool* clamped = nullptr);

    void awake() override;
    void start() override;
    void onDestroy() override;

private:
    void LoadData();
    void SaveData();
    void RefrectProperties();
    void ReflectMoreGames();
    void FetchComplete(engine::RemoteConfig::TaskState task);
    int dependencyStatus_ = -1;
};
