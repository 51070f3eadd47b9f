// One icon of the main menu's more-games entry: shows the app at index `id`
// of the ad manager's more-games list, its picture downloaded from the
// list's address, shaking now and then ("Rung", every 1.5 to 4 s of real
// time), and opens the app's store page when tapped.
//
// With fewer than two apps in the list, or an `id` past its end, the icon
// keeps the look the scene gives it and downloads nothing; a tap then opens
// the store page with an empty id.
#pragma once

#include <memory>
#include <string>

#include "platform/Coroutine.h"
#include "platform/Engine.h"

namespace engine {
class Animator;
class Image;
class Texture2D;
}

class LoadMoreGame : public engine::Behaviour {
    VT_COMPONENT(LoadMoreGame)
public:
    engine::Ref<engine::Image> _image;
    engine::Ref<engine::Animator> _anim;
    std::string pkn;  // the app's package identifier, set on the first frame
    int id = 0;
    bool _isWaitAnim = false;

    // Bound to the icon's button.
    void ClickMe();
    // Called by the animation event at the end of "Rung".
    void EndAnim();

    void start() override;

private:
    engine::Task PlayAnim();
    engine::Task DisplayMoregame(std::string url, engine::Ref<engine::Image> img);
    // The downloaded picture, kept while the icon shows it.
    std::shared_ptr<engine::Texture2D> icon_;
};
