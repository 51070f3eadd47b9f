// Marks an object as one of the city's population (a pedestrian, a traffic
// vehicle, a chase vehicle): it joins the traffic kit's live counts when it
// comes into the scene and leaves them when it is destroyed, so the
// population manager can bring another in; its minimap icon is hidden then.
#pragma once

#include "actors/MinimapItem.h"
#include "platform/Engine.h"

class DestroySceneObject : public engine::Behaviour {
    VT_COMPONENT(DestroySceneObject)
public:
    bool human = false;
    bool vehicle = false;
    bool PoliceChase = false;
    engine::Ref<MinimapItem> mapIcon;

    void awake() override;
    void onDestroy() override;

private:
    bool counted_ = false;
};
