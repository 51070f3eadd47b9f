/*
 * Fills one icon from the ad manager's list of apps. start() picks the entry at `id`, keeps its
 * package name for ClickMe() and starts two independent coroutines, one for the shake and one for
 * the picture. After that the shake keeps itself going: PlayAnim() waits and plays, and EndAnim(),
 * called when the animation ends, starts the next PlayAnim().
 */
#include "frontend/LoadMoreGame.h"

#include "platform/Application.h"
#include "platform/Log.h"
#include "platform/Random.h"
#include "platform/anim/Animator.h"
#include "platform/render/Texture2D.h"
#include "platform/sdk/LinkHandler.h"
#include "platform/sdk/Services.h"
#include "platform/sdk/WebRequest.h"
#include "platform/widgets/Image.h"
#include "services/AdManager.h"

using namespace engine;

VT_REGISTER(LoadMoreGame, 0) {
    c.field("_image", &LoadMoreGame::_image);
    c.field("_anim", &LoadMoreGame::_anim);
    c.field("pkn", &LoadMoreGame::pkn);
    c.field("id", &LoadMoreGame::id);
    c.field("_isWaitAnim", &LoadMoreGame::_isWaitAnim);
    c.method("ClickMe", &LoadMoreGame::ClickMe);
    c.method("EndAnim", &LoadMoreGame::EndAnim);
}

void LoadMoreGame::start() {
    static const std::vector<AdManager::Moregame> none;
    // An empty list stands in when there is no ad manager, so the size test below covers that case
    // too.
    const auto& apps = AdManager::Instance ? AdManager::Instance->_LoadMoregame.apps : none;
    // Only an entry that exists is read; a single-app list fills no icon.
    bool shows = apps.size() > 1 && id >= 0 && static_cast<size_t>(id) < apps.size();
    if (shows) {
        const AdManager::Moregame& app = apps[static_cast<size_t>(id)];
        pkn = app.Pkn;
        gameObject().setActive(true);
        startCoroutine(PlayAnim());
        startCoroutine(DisplayMoregame(app.Icon, _image));
    }
    _isWaitAnim = false;
}

Task LoadMoreGame::PlayAnim() {
    co_await WaitForSecondsRealtime(Random::range(1.5f, 4.0f));
    if (Animator* a = _anim.get()) a->play("Rung", 0, 0);
    _isWaitAnim = false;
}

void LoadMoreGame::EndAnim() {
    // An end event that arrives while the flag is set is dropped; otherwise each extra event would
    // start one more chain of waits and shakes.
    if (_isWaitAnim) return;
    _isWaitAnim = true;
    startCoroutine(PlayAnim());
}

Task LoadMoreGame::DisplayMoregame(std::string url, Ref<Image> img) {
    // Leaving the menu ends this sequence, which drops (and so cancels) the download.
    std::shared_ptr<WebRequest> www = WebRequest::getTexture(url);
    co_await WaitForOperation(www);
    // Not checked: a failed download gives a clear texture, and the icon shows nothing.
    icon_ = www->texture();
    if (Image* i = img.get()) i->sprite = icon_->wholeSprite();
    Log::debug("Lay dc data anh");
}

void LoadMoreGame::ClickMe() {
    // Encoded, so that a character such as & in the package name can't end the parameter early.
    Application::openURL(Services::settings().links.storeWeb + "/store/apps/details?id=" + urlEncode(pkn));
}
