/*
 * Opens the cards of the unlocked levels, turns their pages and hands the choice on to the next
 * scene. start() makes buttons pressable from the stored progress, then draws the stars by looking
 * at those same buttons. A choice that leaves the screen notes what is visible, hides part of it
 * and starts Loading(), which shares asyncLevelLoad with fixedUpdate(), where the bar is filled.
 * If the load fails the noted visibility is put back, so rememberScreen() has to run before
 * anything is hidden.
 */
#include "frontend/LevelSelection.h"

#include "core/GameManager.h"
#include "core/LevelStars.h"
#include "core/Progress.h"
#include "platform/Application.h"
#include "platform/Log.h"
#include "platform/audio/AudioSource.h"
#include "platform/sdk/Services.h"
#include "platform/widgets/Button.h"
#include "platform/widgets/Image.h"
#include "platform/widgets/Toast.h"
#include "services/AdManager.h"

using namespace engine;

VT_REGISTER(LevelSelection, 0) {
    c.field("myAudio", &LevelSelection::myAudio);
    c.field("LoadingFiller", &LevelSelection::LoadingFiller);
    c.field("LoadingDailog", &LevelSelection::LoadingDailog);
    c.field("levelBtns", &LevelSelection::levelBtns);
    c.field("firstTenLevels", &LevelSelection::firstTenLevels);
    c.field("SecondTenLevels", &LevelSelection::SecondTenLevels);
    c.field("lastTenLevels", &LevelSelection::lastTenLevels);
    c.field("btnFree", &LevelSelection::btnFree);
    c.field("btnMission", &LevelSelection::btnMission);
    c.field("FreeMode", &LevelSelection::FreeMode);
    c.field("_freemode", &LevelSelection::_freemode);
    c.method("SelectLevel", &LevelSelection::SelectLevel);
    c.method("BackToMenu", &LevelSelection::BackToMenu);
    c.method("RightArrow", &LevelSelection::RightArrow);
    c.method("LeftArrow", &LevelSelection::LeftArrow);
    c.method("clickFreeMode", &LevelSelection::clickFreeMode);
    c.method("clickMissionMode", &LevelSelection::clickMissionMode);
}

// With 4 stored, indexes 0 to 4 become pressable, which are levels 1 to 5; with 0 stored, only
// level 1 is opened here. The size check ends the loop when the stored number reaches past the
// cards, as 30 does with thirty of them.
void LevelSelection::start() {
    unlocklevels = progress::getInt(progress::kUnlockedLevels);
    // Levels 1 .. unlocklevels + 1 open; the rest stay as the scene has them.
    for (int i = 0; i <= unlocklevels && i < static_cast<int>(levelBtns.size()); ++i)
        if (GameObject* b = levelBtns[static_cast<size_t>(i)].get())
            if (auto* button = b->getComponent<Button>()) button->interactable = true;
    // Has to follow the loop above, because showStars() takes a card as open when its button is
    // interactable.
    showStars();
    Screen::setSleepTimeout(-1);  // never dim on this screen
    showPage(1);
    // Needs exactly 30: a stored 29 already opens index 29, the thirtieth card, but leaves this
    // object hidden.
    setActive(_freemode, unlocklevels == 30);
}

void LevelSelection::showStars() {
    // An open card shows its rating under the number, gold for each star
    // earned and empty for the rest; a locked card shows its padlock alone.
    for (size_t i = 0; i < levelBtns.size(); ++i) {
        GameObject* b = levelBtns[i].get();
        // An empty slot or a card with no child named "Stars" is skipped, and the remaining cards
        // still get theirs.
        Transform* stars = b ? b->transform().find("Stars") : nullptr;
        if (!stars) continue;
        const Button* button = b->getComponent<Button>();
        const bool open = button && button->interactable;
        stars->gameObject().setActive(open);
        if (!open) continue;
        // The index counts from 0, like the level number SelectLevel() stores. With 2 earned and
        // three star children, k = 0 and 1 turn gold and k = 2 turns empty.
        const int earned = LevelStars::get(static_cast<int>(i));
        for (int k = 0; k < stars->childCount(); ++k)
            if (auto* star = stars->child(k)->gameObject().getComponent<Image>())
                star->sprite.name = k < earned ? "star_full" : "star_empty";
    }
}

void LevelSelection::showPage(int page) {
    setActive(firstTenLevels, page == 1);
    setActive(SecondTenLevels, page == 2);
    setActive(lastTenLevels, page == 3);
}

// Here `index` is the page being left: 1 leads to page 2 and 2 to page 3. Other values do nothing.
void LevelSelection::RightArrow(int index) {
    if (index == 1 || index == 2) showPage(index + 1);
}

// Here `index` is the page to arrive at, unlike in RightArrow(): 2 goes from the third page back
// to the second.
void LevelSelection::LeftArrow(int index) {
    if (index == 1 || index == 2) showPage(index);
}

void LevelSelection::PlayClickSound() {
    if (AudioSource* a = myAudio.get()) a->play();
}

// The name is taken by value so that the coroutine owns its copy after the caller has returned.
Task LevelSelection::Loading(std::string LevelName) {
    if (Transform* d = LoadingDailog.get()) d->gameObject().setActive(true);
    asyncLevelLoad = Engine::current().loadSceneAsync(LevelName);
    co_await WaitForOperation(asyncLevelLoad);
    if (asyncLevelLoad && asyncLevelLoad->failed()) {
        // The scene did not load (the log says why): rather than a loading
        // bar that never fills, the screen comes back as it was and says so.
        if (Transform* d = LoadingDailog.get()) d->gameObject().setActive(false);
        restoreScreen();
        // With the operation gone, fixedUpdate() returns at once and no longer follows the failed
        // load.
        asyncLevelLoad.reset();
        Toast::show("Loading failed. Please try again.", Toast::kLong);
    }
}

// The order of the three objects must match the indexes in restoreScreen(). An object that is not
// set counts as hidden.
void LevelSelection::rememberScreen() {
    GameObject* shown[3] = {btnFree.get(), btnMission.get(), FreeMode.get()};
    for (int i = 0; i < 3; ++i) shownBefore_[i] = shown[i] && shown[i]->activeSelf();
}

void LevelSelection::restoreScreen() {
    setActive(btnFree, shownBefore_[0]);
    setActive(btnMission, shownBefore_[1]);
    setActive(FreeMode, shownBefore_[2]);
}

// `levelNo` counts from 1 and the stored level from 0: choosing level 7 stores 6 and is logged as
// "Start_Level_7". The inner block closes the batch before the load is started.
void LevelSelection::SelectLevel(int levelNo) {
    rememberScreen();
    PlayClickSound();
    setActive(FreeMode, false);
    {
        // The level and the mode it is played in are saved together.
        engine::Store::Batch together;
        progress::setInt(progress::kCurrentLevel, levelNo - 1);
        progress::setInt(progress::kFreeMode, 0);
    }
    startCoroutine(Loading("GamePlay"));
    if (AdManager* ads = AdManager::Instance) {
        ads->ShowAdUnit("Selevt_level");
        ads->ShowBanner();
    }
    // Named after the level chosen, and only once a gameplay scene has run
    // in this run, as the event always was.
    if (GameManager::existedThisRun) Services::logEvent("Start_Level_" + std::to_string(levelNo));
}

// No scene is loaded here, so nothing is remembered. A later SelectLevel() notes the mission panel
// as shown, and a failed load brings that panel back.
void LevelSelection::clickMissionMode() {
    setActive(btnFree, false);
    setActive(btnMission, false);
    setActive(FreeMode, true);
}

// Writes the mode alone; the stored current level stays as it was.
void LevelSelection::clickFreeMode() {
    rememberScreen();
    setActive(btnFree, false);
    setActive(btnMission, false);
    PlayClickSound();
    startCoroutine(Loading("GamePlay"));
    progress::setInt(progress::kFreeMode, 1);
}

void LevelSelection::BackToMenu() {
    rememberScreen();
    PlayClickSound();
    setActive(btnFree, false);
    setActive(btnMission, false);
    startCoroutine(Loading("MainMenu"));
    if (AdManager* ads = AdManager::Instance) {
        ads->ShowAdUnit("Back_menu");
        ads->HidenBanner();
    }
}

void LevelSelection::fixedUpdate() {
    if (!asyncLevelLoad) return;
    if (Image* fill = LoadingFiller.get()) fill->setFillAmount(asyncLevelLoad->progress());
    else Log::debug("Async not loaded!");
}
