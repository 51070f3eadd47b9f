// Keeps saving the store while the disk refuses it. The store keeps every
// value it could not write in memory; this system tries to write them again
// every few seconds of real time, so progress reaches the file as soon as
// there is room again even if nothing new is written, and tells the player
// once per run that progress is not being saved (the log has the reason).
#include "platform/Engine.h"
#include "platform/Store.h"
#include "platform/Time.h"
#include "platform/widgets/Toast.h"

namespace engine {

namespace {

constexpr double kRetrySeconds = 2.0;

class StoreWatch : public System {
public:
    void onFrameStart() override {
        Store& store = Store::instance();
        if (!store.savingFails()) return;
        if (!told_) {
            told_ = true;
            Toast::show("Progress cannot be saved right now", Toast::kLong);
        }
        const double now = Time::realtimeSinceStartup();
        if (nextTry_ < 0) nextTry_ = now + kRetrySeconds;
        if (now < nextTry_) return;
        nextTry_ = now + kRetrySeconds;
        store.retrySaving();
    }

private:
    bool told_ = false;
    double nextTry_ = -1;
};
VT_SYSTEM(StoreWatch, 14);

}  // namespace
}  // namespace engine
