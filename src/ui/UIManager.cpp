/*
 * Runs the gameplay scene's interface: the pause, loading, win and lose screens, the reward
 * popups, the points total and the switch from the story to play. Buttons and delayed calls reach
 * its methods through the names registered below. Points gathered by AddToReward lead to WinDelay
 * and so to GameOverUI, which sums up the level, saves progress and opens the end screen. Screens
 * that interrupt play set the time scale to 0, and whatever closes them must set it back to 1.
 * Sounds are muted and unmuted along with pausing, and the banner is hidden while a dialog is up.
 */
#include "ui/UIManager.h"

#include <algorithm>
#include <cmath>

#include "core/GameManager.h"
#include "core/LevelStars.h"
#include "core/LevelStats.h"
#include "core/Progress.h"
#include "core/Timer.h"
#include "platform/Application.h"
#include "platform/Log.h"
#include "platform/Time.h"
#include "platform/Trace.h"
#include "platform/sdk/Services.h"
#include "platform/widgets/Text.h"
#include "services/AdManager.h"
#include "ui/EndScreen.h"

using namespace engine;

// Runs before GameManager (order 0) on the first frame.
VT_REGISTER(UIManager, -10) {
    c.field("playerControls", &UIManager::playerControls);
    c.field("clipAudio", &UIManager::clipAudio);
    c.field("animationClips", &UIManager::animationClips);
    c.field("instructionBox", &UIManager::instructionBox);
    c.field("Controls", &UIManager::Controls);
    c.field("joyStick", &UIManager::joyStick);
    c.field("PauseDialouge", &UIManager::PauseDialouge);
    c.field("LoadingDialouge", &UIManager::LoadingDialouge);
    c.field("WinDialouge", &UIManager::WinDialouge);
    c.field("LoseDialouge", &UIManager::LoseDialouge);
    c.field("Next", &UIManager::Next);
    c.field("dummy", &UIManager::dummy);
    c.field("powerBar", &UIManager::powerBar);
    c.field("inGameRewardTxt", &UIManager::inGameRewardTxt);
    c.field("winAud", &UIManager::winAud);
    c.field("loseAud", &UIManager::loseAud);
    c.field("stopAudios", &UIManager::stopAudios);
    c.field("skipButton", &UIManager::skipButton);
    c.field("players", &UIManager::players);
    c.field("taptap", &UIManager::taptap);
    c.field("popupADs", &UIManager::popupADs);
    c.field("popupUnlockSkill", &UIManager::popupUnlockSkill);
    c.field("skillUnlock", &UIManager::skillUnlock);
    c.field("sprSkillUnlock", &UIManager::sprSkillUnlock);
    c.method("Pause", &UIManager::Pause);
    c.method("Resume", &UIManager::Resume);
    c.method("Restart", &UIManager::Restart);
    c.method("Menu", &UIManager::Menu);
    c.method("NextLevel", &UIManager::NextLevel);
    c.method("AddToReward", static_cast<void (UIManager::*)(int)>(&UIManager::AddToReward));
    c.method("GameOverUI", &UIManager::GameOverUI);
    c.method("WinDelay", &UIManager::WinDelay);
    c.method("LoseDelay", &UIManager::LoseDelay);
    c.method("DisableReawrdTxt", &UIManager::DisableReawrdTxt);
    c.method("showPopUpUnlockSkill", &UIManager::showPopUpUnlockSkill);
    c.method("unlockNewSkill", &UIManager::unlockNewSkill);
    c.method("hidePopupUnlockSkill", &UIManager::hidePopupUnlockSkill);
    c.method("showPopUpAds", &UIManager::showPopUpAds);
    c.method("hidePopUpAds", &UIManager::hidePopUpAds);
    c.method("AdsFullEnergy", &UIManager::AdsFullEnergy);
    c.method("DisableInitialStory", &UIManager::DisableInitialStory);
    c.method("Skip_Logic", &UIManager::Skip_Logic);
    c.method("DisableAllControls", &UIManager::DisableAllControls);
    c.method("EnableRobotControls", &UIManager::EnableRobotControls);
    c.method("EnableCrocControls", &UIManager::EnableCrocControls);
    c.method("DeActivateJoystick", &UIManager::DeActivateJoystick);
    c.method("ActivateJoystick", &UIManager::ActivateJoystick);
}

namespace {
// Shows or hides one of the interface's screens and traces it by `name`.
void showScreen(const Ref<GameObject>& go, const char* name, bool shown) {
    setActive(go, shown);
    if (Trace::enabled()) Trace::emit("screen", {{"name", name}, {"shown", shown}});
}
// The ad manager lives from the splash scene on; a gameplay scene opened on
// its own (development, tests without one) simply has no adverts.
AdManager* ads() { return AdManager::Instance; }
void showBanner() {
    if (AdManager* a = ads()) a->ShowBanner();
}
void hideBanner() {
    if (AdManager* a = ads()) a->HidenBanner();
}
void showAdUnit(const char* placement) {
    if (AdManager* a = ads()) a->ShowAdUnit(placement);
}
// Without an AdManager the action is dropped, not run: no video means no reward.
void showRewardVideo(std::function<void()> action, const char* placement) {
    if (AdManager* a = ads()) a->ShowRewardVideo(std::move(action), placement);
    else Log::debug(std::string("no AdManager: rewarded video '") + placement + "' not shown");
}
}  // namespace

// Pause and GameOverUI leave the time scale at 0, and Restart, Menu and NextLevel do not put it
// back. The new scene's controller does it here; without this a restarted level would begin
// frozen.
void UIManager::awake() {
    Time::setTimeScale(1);
    instance = this;
    ResumeAllAudios();
}

void UIManager::onDestroy() {
    // Cleared only if it still points here, so that a controller which has since taken over
    // instance in its own awake is not wiped out by the old one going away.
    if (instance == this) instance = nullptr;
}

void UIManager::start() {
    // The bars, the joystick and the controls stay hidden during the story; DisableInitialStory
    // shows them again.
    if (GameManager* gm = GameManager::instance) {
        setActive(gm->bars, false);
        setActive(gm->joyStick, false);
    }
    setActive(playerControls, false);
    if (Slider* p = powerBar.get()) {
        p->setMaxValue(kFullEnergy);
        p->setValue(kFullEnergy);
    }
    if (progress::getInt(progress::kSkip) == 1) setActive(skipButton, true);
    // Level 0 does not wait for the story to end. This has to come after the hiding above, which
    // would otherwise undo what DisableInitialStory shows.
    if (progress::getInt(progress::kCurrentLevel) == 0) DisableInitialStory();
}

// ---------------------------------------------------------------------------
// Pause, restart, menu, next level.

void UIManager::Pause() { pauseGame(true); }

// Shared by the pause button, which asks for an advert, and onApplicationPause, which does not.
// Resume is its counterpart and undoes the banner, the sounds, the dialog and the time scale.
void UIManager::pauseGame(bool withAdvert) {
    hideBanner();
    StopAllAudios();
    showScreen(PauseDialouge, "PauseDialouge", true);
    if (withAdvert) showAdUnit("Pasue");
    Time::setTimeScale(0);
}

void UIManager::onApplicationPause(bool paused) {
    // The phone took the game away (a call, another app) or the window lost
    // its focus: the player comes back to the pause dialog, not into the
    // middle of a fight. An advert's pause is not that, and no advert is
    // shown for it.
    if (!paused || (Application::focused() && !Application::inBackground())) return;
    // Pausing makes sense only in running play. A time scale of 0 means a popup, the pause dialog
    // or an end screen already holds the game, and hidden controls mean the story is still on;
    // opening the dialog then would let Resume restart time underneath them.
    GameManager* gm = GameManager::instance;
    GameObject* controls = playerControls.get();
    GameObject* dialog = PauseDialouge.get();
    if (!gm || gm->gameOver || Time::timeScale() == 0 || !controls || !controls->activeInHierarchy() ||
        (dialog && dialog->activeSelf()))
        return;
    pauseGame(false);
}

void UIManager::Resume() {
    showBanner();
    ResumeAllAudios();
    showScreen(PauseDialouge, "PauseDialouge", false);
    Time::setTimeScale(1);
}

// The saved level number is left alone, so the same level is played again. Time is not restarted
// here; the new scene's awake does that.
void UIManager::Restart() {
    showAdUnit("Restart");
    startCoroutine(Loading("GamePlay"));
    showBanner();
}

void UIManager::Menu() {
    hideBanner();
    startCoroutine(Loading("MainMenu"));
}

void UIManager::NextLevel() {
    // Saved before the load begins, because Restart and NextLevel open the same scene and differ
    // only in this number. Leaving level index 3 stores 4, and the event logged below is
    // Start_Level_5.
    progress::setInt(progress::kCurrentLevel, progress::getInt(progress::kCurrentLevel) + 1);
    showAdUnit("NextLevel");
    showBanner();
    startCoroutine(Loading("GamePlay"));
    // The level about to start, 1-based.
    Services::logEvent("Start_Level_" + std::to_string(progress::getInt(progress::kCurrentLevel) + 1));
}

// The name is taken by value because the coroutine still needs it after the wait, for the error
// message; a reference to the caller's temporary string would be dangling by then.
Task UIManager::Loading(std::string sceneName) {
    showScreen(LoadingDialouge, "LoadingDialouge", true);
    asyncOperation = Engine::current().loadSceneAsync(sceneName);
    co_await WaitForOperation(asyncOperation);
    if (asyncOperation && asyncOperation->failed())
        Log::error("UIManager: loading '" + sceneName + "' failed: " + asyncOperation->error());
}

// ---------------------------------------------------------------------------
// Points and the end of a level.

void UIManager::AddToReward(int enemyPoints, int spawnvalue) {
    // Enemies from a spawn point (robots, gunners, tanks, zombies) are the
    // ones the end screen counts; traffic cars and civilians come below.
    ++enemiesDestroyed;
    // The count is raised before this call so that the points trace in the other overload already
    // includes this enemy.
    AddToReward(enemyPoints);
    startCoroutine(SpawnEnemy(spawnvalue));
}

// Adds points without counting an enemy. The gain is shown for 1.5 seconds, and reaching the
// level's goal starts the win 3.5 seconds later: with pointsToWin 100 and 90 points so far, a gain
// of 15 makes 105 and schedules WinDelay. Without a GameManager or its level stats, points add up
// but no win follows.
void UIManager::AddToReward(int enemyPoints) {
    currentPoints += enemyPoints;
    if (GameObject* t = inGameRewardTxt.get()) {
        if (auto* text = t->getComponent<Text>()) text->text = "+ " + std::to_string(enemyPoints);
        if (!t->activeSelf()) t->setActive(true);
    }
    invoke("DisableReawrdTxt", 1.5f);
    if (Trace::enabled()) Trace::emit("points", {{"added", enemyPoints}, {"total", currentPoints}, {"enemies", enemiesDestroyed}});
    GameManager* gm = GameManager::instance;
    LevelStats* stats = gm ? gm->levelStats.get() : nullptr;
    if (stats && currentPoints >= stats->pointsToWin) invoke("WinDelay", 3.5f);
}

Task UIManager::SpawnEnemy(int value) {
    co_await WaitForSeconds(5.0);
    // Looked up after the wait, since the scene's state may have changed in those five seconds.
    // With alwaysActiveEnemies at 4, a num of 3 brings a replacement and a num of 4 does not.
    GameManager* gm = GameManager::instance;
    if (gm && gm->num < gm->alwaysActiveEnemies) {
        gm->spOnce = false;
        gm->SpawnEnemyOnce(value);
    }
}

void UIManager::DisableReawrdTxt() { setActive(inGameRewardTxt, false); }

void UIManager::WinDelay() { GameOverUI(true); }
void UIManager::LoseDelay() { GameOverUI(false); }

// Level numbers are stored from 0 and reported from 1, so levelNo 0 gives "1". The saved level
// stands in when there is no GameManager.
std::string UIManager::levelSuffix() const {
    GameManager* gm = GameManager::instance;
    return std::to_string((gm ? gm->levelNo : progress::getInt(progress::kCurrentLevel)) + 1);
}

namespace {
// The win's rating for the level that was played (free mode keeps none):
// health against the full bar, time left against the level's time.
int winStars(const GameManager& gm) {
    // A missing or unusable health slider counts as a full bar of 100, and a missing timer as no
    // time left.
    const Slider* health = gm.HealthSlider.get();
    const Timer* timer = gm.timerRef.get();
    const float full = health && health->maxValue() > 0 ? health->maxValue() : 100.0f;
    const float timeLeft = timer ? timer->timeLeft : 0.0f;
    return LevelStars::rate(gm.playerHealth, full, timeLeft, gm.targetTime);
}
void recordStars(const GameManager& gm) { LevelStars::record(gm.levelNo, winStars(gm)); }
}  // namespace

// Only reads state and saves nothing. Both unlock counts are set to the present value here;
// GameOverUI replaces unlockedAfter once the win has been saved.
EndScreen::Result UIManager::levelResult(bool won) const {
    EndScreen::Result r;
    GameManager* gm = GameManager::instance;
    // A loss with the robot destroyed is a loss by destruction, even when the
    // clock ran out during the death's delay.
    r.cause = won ? EndScreen::Cause::Won
                  : (gm && gm->gameOver ? EndScreen::Cause::Destroyed : EndScreen::Cause::TimeUp);
    r.points = currentPoints;
    r.enemiesDestroyed = enemiesDestroyed;
    if (gm) {
        if (const LevelStats* stats = gm->levelStats.get()) r.pointsToWin = stats->pointsToWin;
        if (won) r.stars = winStars(*gm);
        r.levelTime = gm->targetTime;
        const Timer* timer = gm->timerRef.get();
        // Without a timer the whole time counts as left, which gives 0 seconds played.
        const float left = timer ? timer->timeLeft : gm->targetTime;
        // Whole seconds, rounded down: a target of 120 with 45.5 left gives 74.5, shown as 74. The
        // clamp keeps the result between 0 and the target if the clock overshoots either way, and
        // the inner max keeps the upper limit from falling below the lower one, which std::clamp
        // does not allow.
        r.secondsPlayed = std::floor(std::clamp(gm->targetTime - left, 0.0f, std::max(0.0f, gm->targetTime)));
    }
    r.currentLevel = progress::getInt(progress::kCurrentLevel);
    // The level actually being played decides; the saved free-mode flag is used only when there is
    // no GameManager.
    r.freeMode = gm ? gm->levelNo == progress::kFreeModeLevel : progress::getInt(progress::kFreeMode) == 1;
    r.unlockedBefore = r.unlockedAfter = progress::getInt(progress::kUnlockedLevels);
    return r;
}

void UIManager::GameOverUI(bool result) {
    StopAllAudios();
    GameManager* gm = GameManager::instance;
    AudioSource* audio = gm ? gm->myAudio.get() : nullptr;
    // Must be taken before the saving below, or unlockedBefore would already hold the new count
    // and the end screen could not tell that a level was unlocked.
    EndScreen::Result summary = levelResult(result);
    if (result) {
        if (audio) audio->playOneShot(winAud);
        hideBanner();
        showScreen(WinDialouge, "WinDialouge", true);
        {
            // The win's points and the unlock it earns are saved together.
            engine::Store::Batch together;
            // Adds this level's points to the saved total, unlike currentPoints, which counts for
            // this scene alone.
            progress::setInt(progress::kLevelPoints, progress::getInt(progress::kLevelPoints) + currentPoints);
            if (gm) recordStars(*gm);
            // After the last mission there is nothing to go on to, so the Next button goes and no
            // further level is unlocked.
            if (progress::getInt(progress::kCurrentLevel) == progress::kLastMissionLevel) setActive(Next, false);
            else UnlockLevel();
        }
        // Read again after UnlockLevel: winning the newest level with 3 unlocked leaves 3 before
        // and 4 after, while a replay leaves both equal.
        summary.unlockedAfter = progress::getInt(progress::kUnlockedLevels);
        if (GameObject* d = WinDialouge.get())
            if (auto* screen = d->getComponent<EndScreen>()) screen->show(summary);
        Services::logEvent("Win_level_" + levelSuffix());
    } else {
        Log::debug("Lose");
        showAdUnit("game_over");
        Services::logEvent("Lose_level_" + levelSuffix());
        if (audio) audio->playOneShot(loseAud);
        hideBanner();
        if (GameObject* d = LoseDialouge.get())
            if (auto* screen = d->getComponent<EndScreen>()) screen->show(summary);
        showScreen(LoseDialouge, "LoseDialouge", true);
    }
    // Play stays frozen behind the end screen until the next scene's awake sets the scale back to
    // 1.
    Time::setTimeScale(0);
}

void UIManager::UnlockLevel() {
    // Only a win on the newest open level opens another. With the unlocked value at 3, winning
    // level 3 makes it 4, while replaying level 1 leaves it at 3.
    int current = progress::getInt(progress::kCurrentLevel);
    int unlocked = progress::getInt(progress::kUnlockedLevels);
    if (current == unlocked) progress::setInt(progress::kUnlockedLevels, unlocked + 1);
}

// ---------------------------------------------------------------------------
// Sounds.

void UIManager::setPlayersMuted(bool mute) {
    for (auto& p : players)
        if (GameObject* o = p.get())
            for (AudioSource* s : o->getComponentsInChildren<AudioSource>()) s->mute = mute;
}

// Sources are muted, not stopped, so ResumeAllAudios has only to clear the flags.
void UIManager::StopAllAudios() {
    for (auto& s : stopAudios)
        if (AudioSource* a = s.get()) a->mute = true;
    GameManager* gm = GameManager::instance;
    // Once gameOver is set, the players' own sources are left sounding.
    if (!(gm && gm->gameOver)) setPlayersMuted(true);
}

void UIManager::ResumeAllAudios() {
    for (auto& s : stopAudios)
        if (AudioSource* a = s.get()) a->mute = false;
    setPlayersMuted(false);
}

// ---------------------------------------------------------------------------
// Skill unlocks and energy.

void UIManager::showPopUpUnlockSkill(int id) {
    // The id is saved because unlockNewSkill takes no argument and reads it back when the video
    // has been watched. It is stored even when there is no picture for it: with four pictures, ids
    // 0 to 3 have one and any other logs an error and leaves the image as it was.
    hideBanner();
    showScreen(popupUnlockSkill, "popupUnlockSkill", true);
    progress::setInt(progress::kIdUnlock, id);
    Log::debug("idUnlock : " + std::to_string(progress::getInt(progress::kIdUnlock)));
    if (Image* img = skillUnlock.get()) {
        if (id >= 0 && id < static_cast<int>(sprSkillUnlock.size())) img->sprite = sprSkillUnlock[id];
        else Log::error("UIManager: no unlock picture for skill id " + std::to_string(id) + " (" +
                        std::to_string(sprSkillUnlock.size()) + " in sprSkillUnlock)");
    }
    Time::setTimeScale(0);
}

void UIManager::unlockNewSkill() {
    // The video's action may run after this scene has gone, so it holds a Ref and checks it
    // instead of using this. The unlock itself is saved either way; only closing the popup needs
    // the controller.
    Ref<UIManager> self = this;
    showRewardVideo(
        [self] {
            Time::setTimeScale(1);
            progress::setInt(progress::unlockSkillKey(progress::getInt(progress::kIdUnlock)), 1);
            if (UIManager* ui = self.get()) {
                showScreen(ui->popupUnlockSkill, "popupUnlockSkill", false);
            }
            showBanner();
        },
        "unlock_skin");
}

// Closes the popup without unlocking anything. The saved id stays until another popup replaces it.
void UIManager::hidePopupUnlockSkill() {
    showBanner();
    showScreen(popupUnlockSkill, "popupUnlockSkill", false);
    Time::setTimeScale(1);
}

// Offers the energy refill with play frozen. hidePopUpAds ends it without a reward, and
// AdsFullEnergy calls the same method once the video has earned one.
void UIManager::showPopUpAds() {
    Time::setTimeScale(0);
    showScreen(popupADs, "popupADs", true);
    hideBanner();
}

void UIManager::hidePopUpAds() {
    showScreen(popupADs, "popupADs", false);
    Time::setTimeScale(1);
    showBanner();
}

void UIManager::AdsFullEnergy() {
    Ref<UIManager> self = this;
    showRewardVideo(
        [self] {
            Time::setTimeScale(1);
            // The action outlives the scene it was asked for in (the ad
            // manager keeps it); it only touches a controller that is still there.
            UIManager* ui = self.get();
            // Unlike a skill unlock, the refill is not saved anywhere, so with the scene gone
            // there is nothing left to give.
            if (!ui) return;
            ui->hidePopUpAds();
            if (Slider* p = ui->powerBar.get()) p->setValue(kFullEnergy);
            setActive(ui->taptap, false);
            showBanner();
        },
        "full_energy");
}

// ---------------------------------------------------------------------------
// Story and control sets.

void UIManager::DisableInitialStory() {
    // Starts play, called from start for level 0 and otherwise by its registered name. Showing
    // playerControls also matters to onApplicationPause, which opens the pause dialog only while
    // they are active.
    Time::setTimeScale(1);
    GameManager* gm = GameManager::instance;
    if (!gm) {
        Log::error("UIManager: the story ends but the scene has no GameManager");
        return;
    }
    gm->StartLevel();
    setActive(playerControls, true);
    setActive(gm->bars, true);
    setActive(gm->joyStick, true);
}

// Cuts the introduction short: its box, fades, sound and animation objects go, then the robot
// becomes the player. Without a GameManager the introduction is still cleared away but no player
// is set up.
void UIManager::Skip_Logic() {
    setActive(instructionBox, false);
    Services::fader().stopAllFades();
    if (AudioSource* a = clipAudio.get()) a->mute = true;
    for (auto& a : animationClips) setActive(a, false);
    GameManager* gm = GameManager::instance;
    if (!gm) return;
    // Set before SP_Player is called, so that it runs with the robot as the active player.
    gm->activePlayer = gm->robotPlayer.get();
    gm->SP_Player();
    // Shows at most the first two canvases; a shorter list is accepted and later entries are left
    // as they are.
    for (size_t i = 0; i < 2 && i < gm->canvas.size(); ++i) setActive(gm->canvas[i], true);
}

void UIManager::DisableAllControls() {
    // Enabling one set below does not hide the other, so a switch from robot to croc calls for
    // this first. Entry 0 is the robot's set and entry 1 the croc's.
    for (auto& c : Controls) setActive(c, false);
}
void UIManager::EnableRobotControls() {
    if (!Controls.empty()) setActive(Controls[0], true);
}
void UIManager::EnableCrocControls() {
    if (Controls.size() > 1) setActive(Controls[1], true);
}
void UIManager::DeActivateJoystick() {
    // Only the joystick's Image is switched off; its object stays active, unlike in start, where
    // gm->joyStick is deactivated as a whole. ActivateJoystick turns the same Image on again.
    if (GameObject* j = joyStick.get())
        if (auto* img = j->getComponent<Image>()) img->setEnabled(false);
}
void UIManager::ActivateJoystick() {
    if (GameObject* j = joyStick.get())
        if (auto* img = j->getComponent<Image>()) img->setEnabled(true);
}
