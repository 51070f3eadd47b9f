/*
 * Each frame, after the updates, reads the current figures from the game and interface managers
 * and formats them as whole numbers. Health and time need only the first manager, energy only the
 * second, and points both; a readout whose source is absent keeps its last text.
 */
#include "ui/HudReadouts.h"

#include <cmath>

#include "core/GameManager.h"
#include "core/LevelStats.h"
#include "core/Timer.h"
#include "platform/widgets/Slider.h"
#include "ui/UIManager.h"

using namespace engine;

VT_REGISTER(HudReadouts, 0) {
    c.field("healthText", &HudReadouts::healthText);
    c.field("timeText", &HudReadouts::timeText);
    c.field("energyText", &HudReadouts::energyText);
    c.field("pointsText", &HudReadouts::pointsText);
}

namespace {
void show(const Ref<Text>& ref, const std::string& what) {
    if (Text* t = ref.get(); t && t->text != what) t->text = what;
}
int whole(float v, bool roundUp) {
    if (!(v > 0)) return 0;  // also NaN
    // The small tolerance absorbs float error: 3.00005 rounded up stays 3, and 4.99995 rounded
    // down gives 5.
    return static_cast<int>(roundUp ? std::ceil(v - 1e-4f) : std::floor(v + 1e-4f));
}
}  // namespace

std::string HudReadouts::clock(float seconds) {
    // Rounding comes before the split, so 59.5 becomes 60 and shows "1:00", never "0:60".
    const int s = whole(seconds, true);
    const int rest = s % 60;
    return std::to_string(s / 60) + (rest < 10 ? ":0" : ":") + std::to_string(rest);
}

std::string HudReadouts::outOf(float value, float max, bool roundUp) {
    return std::to_string(whole(value, roundUp)) + " / " + std::to_string(whole(max, true));
}

void HudReadouts::lateUpdate() {
    GameManager* gm = GameManager::instance;
    UIManager* ui = UIManager::instance;
    if (gm) {
        const Slider* bar = gm->HealthSlider.get();
        // Without a bar, health serves as its own maximum, so 80 reads "80 / 80".
        show(healthText, outOf(gm->playerHealth, bar ? bar->maxValue() : gm->playerHealth, true));
        if (const Timer* timer = gm->timerRef.get()) show(timeText, clock(timer->timeLeft));
    }
    if (ui)
        if (const Slider* energy = ui->powerBar.get()) show(energyText, outOf(energy->value(), energy->maxValue(), false));
    if (gm && ui) {
        const LevelStats* stats = gm->levelStats.get();
        show(pointsText, std::to_string(ui->currentPoints) +
                             (stats ? " / " + std::to_string(stats->pointsToWin) : std::string()));
    }
}
