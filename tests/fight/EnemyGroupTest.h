// Shared pieces of the tests of the gunners, tanks and zombies: the fight
// arena with a few counters over the objects the enemies leave behind.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "FightArena.h"
#include "platform/physics/Rigidbody.h"

namespace fight_test {

class EnemyGroupTest : public FightArena {
protected:
    // Live root objects with this name (shots, wrecks, effects).
    int rootsNamed(const std::string& n) {
        int k = 0;
        for (engine::GameObject* r : eng().roots()) k += !r->isDestroyed() && r->name() == n ? 1 : 0;
        return k;
    }
    static json at(const char* templateName, engine::Vec3 p, const char* name, json overrides = json::object()) {
        json o = {{"template", templateName}, {"name", name}, {"position", {p.x, p.y, p.z}}};
        if (!overrides.empty()) o["overrides"] = overrides;
        return o;
    }
    // Runs `seconds` of frames and notes, by the game time of their first
    // frame, the root objects named `name` that appear meanwhile (shots
    // that may be spent again before anyone looks).
    std::vector<double> appearing(const std::string& name, double seconds) {
        std::vector<double> times;
        const double end = engine::Time::time() + seconds;
        while (engine::Time::time() < end - 1e-9) {
            frames(1);
            for (engine::GameObject* r : eng().roots())
                if (r->name() == name && seen_.insert(r->handle().key()).second) times.push_back(engine::Time::time());
        }
        return times;
    }
    // Holds the robot where it is put: no walking, no falling, no pushes.
    void pinRobot() { robot->getComponent<engine::Rigidbody>()->isKinematic = true; }
    void placeRobot(engine::Vec3 p) { robot->transform().setPosition(p); }

private:
    std::unordered_set<uint64_t> seen_;
};

}  // namespace fight_test
