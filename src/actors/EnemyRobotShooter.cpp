/*
 * Steers an enemy robot from a tick that start() schedules once a second, not from every frame.
 * WalkingWayPoints() is that tick: it patrols until isTarget is set, then hands its work to
 * AttackPlayer(). onTriggerEnter() sets the flag and the first aim point, and update() re-aims
 * playerTarget each frame so that a change of player form is followed. The tick acts through the
 * agent's destination and the animator's flags; EnemyShoot() and DisableThings() are entered
 * separately, for the shot and for the knock-down.
 */
#include "actors/EnemyRobotShooter.h"

#include "actors/EnemyFireGroundedRobot.h"
#include "actors/EnemyRobotMover.h"
#include "core/GameManager.h"
#include "platform/Random.h"
#include "platform/anim/Animator.h"
#include "platform/nav/NavMeshAgent.h"
#include "platform/physics/SphereCollider.h"

using namespace engine;

// The specialization has to stand before the registration below, which needs it to handle the
// wayPoint field.
template <>
struct engine::FieldCodec<EnemyRobotShooter::WayPoints> {
    static void load(EnemyRobotShooter::WayPoints& out, const json& j, LoadContext& ctx) {
        if (!j.is_object()) {
            ctx.error(std::string("expected an object {\"wP\": [...]}, found ") + jsonTypeName(j));
            return;
        }
        // A missing "wP" key leaves the list as it was and is no error. Points loaded here do not
        // last into the patrol, since start() clears the list.
        if (j.contains("wP")) FieldCodec<std::vector<Ref<Transform>>>::load(out.wP, j["wP"], ctx);
    }
    static void copy(EnemyRobotShooter::WayPoints& dst, const EnemyRobotShooter::WayPoints& src,
                     const CopyContext& ctx) {
        FieldCodec<std::vector<Ref<Transform>>>::copy(dst.wP, src.wP, ctx);
    }
};

VT_REGISTER(EnemyRobotShooter, 0) {
    c.field("rgb", &EnemyRobotShooter::rgb);
    c.field("wayPoint", &EnemyRobotShooter::wayPoint);
    c.field("bulletParticle", &EnemyRobotShooter::bulletParticle);
    c.field("bulletSpawnPoint", &EnemyRobotShooter::bulletSpawnPoint);
    c.field("bulletSpeed", &EnemyRobotShooter::bulletSpeed);
    c.field("targetOther", &EnemyRobotShooter::targetOther);
    c.field("playerTarget", &EnemyRobotShooter::playerTarget);
    c.field("isWalker", &EnemyRobotShooter::isWalker);
    c.field("agent", &EnemyRobotShooter::agent);
    c.field("eRM", &EnemyRobotShooter::eRM);
    c.field("isTarget", &EnemyRobotShooter::isTarget);
    c.field("eFG", &EnemyRobotShooter::eFG);
    c.method("WalkingWayPoints", &EnemyRobotShooter::WalkingWayPoints);
    c.method("AttackPlayer", &EnemyRobotShooter::AttackPlayer);
    c.method("EnemyShoot", &EnemyRobotShooter::EnemyShoot);
    c.method("DisableThings", &EnemyRobotShooter::DisableThings);
}

void EnemyRobotShooter::awake() {
    // The sensor is the sphere trigger on the robot or below it.
    for (SphereCollider* s : gameObject().getComponentsInChildren<SphereCollider>(true))
        if (s->isTrigger) {
            // The first trigger sphere found wins. With none, sensor_ stays null, isSensor()
            // answers false and noticing the player switches nothing off.
            sensor_ = s;
            break;
        }
}

bool EnemyRobotShooter::isSensor(const Collider& c) const {
    return sensor_.get() == static_cast<const Component*>(&c);
}

Animator* EnemyRobotShooter::animator() const {
    EnemyRobotMover* m = eRM.get();
    return m ? m->animator.get() : nullptr;
}

void EnemyRobotShooter::start() {
    once = false;
    // Cleared even when there is no GameManager or spawn group; the list is then empty and the
    // robot does not patrol.
    wayPoint.wP.clear();
    if (GameManager* gm = GameManager::instance)
        if (Transform* group = gm->spawnPoints.get())
            for (Transform* p : group->children()) wayPoint.wP.push_back(p);
    if (!once) {
        invoke("WalkingWayPoints", 4.0f);
        once = true;
    }
    // This gives one tick a second to patrol and attack alike. The string must match the name
    // registered above.
    invokeRepeating("WalkingWayPoints", 1.0f, 1.0f);
}

void EnemyRobotShooter::update() {
    // Until something has been noticed there is no aim to refresh. Afterwards the aim follows the
    // active form: child 4 for "Robot" and "Rhino", child 0 for "PlayerCar". Other names, or a
    // missing child, keep the previous aim.
    if (!playerTarget) return;
    GameManager* gm = GameManager::instance;
    GameObject* player = gm ? gm->activePlayer.get() : nullptr;
    if (!player) return;
    const std::string& n = player->name();
    if (n == "Robot" || n == "Rhino") {
        if (Transform* aim = player->transform().child(4)) playerTarget = aim;
    } else if (n == "PlayerCar") {
        if (Transform* aim = player->transform().child(0)) playerTarget = aim;
    }
}

void EnemyRobotShooter::onTriggerEnter(Collider& other) {
    GameObject& go = other.gameObject();
    if (go.compareTag("Player")) {
        isTarget = true;
        Transform& t = other.transform();
        playerTarget = go.name() == "PlayerCar" ? t.child(0) : t.child(4);
        isWalker = true;
        // Switching the sensor off keeps it from reporting further entries once the player is
        // noticed. The targetOther branch below leaves it on.
        if (SphereCollider* s = sensor_.get()) s->setEnabled(false);
    } else if (Transform* alt = targetOther.get()) {
        isTarget = true;
        playerTarget = alt;
    }
}

void EnemyRobotShooter::WalkingWayPoints() {
    // Runs ahead of the agent check, so the health component gets its tick in patrol and attack,
    // and even without an agent.
    if (EnemyFireGroundedRobot* h = eFG.get()) h->MyUpdate();
    NavMeshAgent* a = agent.get();
    if (!a) return;
    if (isTarget) {
        AttackPlayer();
        return;
    }
    Animator* anim = animator();
    if (anim) {
        anim->setBool("Shoot", false);
        anim->setBool("StartWalk", false);
    }
    if (wayPoint.wP.empty() || !isWalker) return;
    a->acceleration = 8;
    if (anim) anim->setBool("StartWalk", true);
    a->speed = kPatrolSpeed;
    const int count = static_cast<int>(wayPoint.wP.size());
    // The empty test above guarantees count >= 1, which clamp needs for a valid range.
    random = std::clamp(random, 0, count - 1);
    Transform* point = wayPoint.wP[random].get();
    if (!point) return;
    if (a->isOnNavMesh()) a->setDestination(point->position());
    // The firing range doubles as the arrival radius, so changing it also changes where patrol
    // legs end. With 3 points and index 1, a robot 12 units away draws until it gets another
    // index. The count > 1 test is what lets that loop end.
    if (Vec3::distance(transform().position(), point->position()) < kFireRange && count > 1) {
        // A point reached is never chosen twice in a row. With a single point
        // there is nothing else to choose: the robot stays on it.
        int previous = random;
        while (random == previous) random = Random::range(0, count);
    }
    // After a new draw this replaces the destination set above within the same tick, so the robot
    // turns without waiting a second.
    if (Transform* next = wayPoint.wP[random].get())
        if (a->isOnNavMesh()) a->setDestination(next->position());
}

void EnemyRobotShooter::AttackPlayer() {
    Animator* anim = animator();
    NavMeshAgent* a = agent.get();
    // While this animator flag is set the robot holds its fire, and the agent's destination and
    // stop state stay as they were.
    if (anim && anim->getBool("Electricuted")) {
        anim->setBool("Shoot", false);
        return;
    }
    Transform* target = playerTarget.get();
    if (!target || !a) return;
    float d = Vec3::distance(transform().position(), target->position());
    if (d > kFireRange) {
        if (a->isOnNavMesh()) {
            a->setDestination(target->position());
            // Undoes the stop made by the firing branch; without it a robot that has once stood to
            // fire would not chase again.
            a->isStopped = false;
        }
        if (anim) {
            anim->setBool("StartWalk", true);
            anim->setBool("Shoot", false);
            anim->setFloat("Move", 1);
        }
        a->speed = kChaseSpeed;
        a->acceleration = 8;
    } else if (d < kFireRange) {
        if (a->isOnNavMesh()) {
            a->isStopped = true;
            // Higher acceleration makes the stop short: from the chase speed of 10, braking at 100
            // takes about 0.1 s, against 1.25 s at 8. The chase and patrol branches put 8 back.
            a->acceleration = 100;
        }
        EnemyFireGroundedRobot* h = eFG.get();
        // Without a health component, or at 0 health, the robot still halts but neither turns nor
        // starts to shoot.
        if (h && h->enemyHealth > 0) {
            if (anim) {
                anim->setBool("StartWalk", false);
                anim->setFloat("Move", 0);
                anim->setBool("Shoot", true);
            }
            a->transform().lookAt(target->position());
        }
    }
    // At exactly 30 units neither branch runs; the close-range stomp band that
    // only such a distance could reach is left out, so no enemy stomp happens.
    if (GameManager::instance && GameManager::instance->gameOver && anim) anim->setBool("Shoot", false);
}

void EnemyRobotShooter::EnemyShoot() {
    GameObject* shot = bulletParticle.get();
    Transform* muzzle = bulletSpawnPoint.get();
    if (!shot || !muzzle) return;
    // The copy is spawned unrotated; its flight direction comes from the muzzle through the
    // velocity alone, 40 units per second by default.
    GameObject* copy = instantiate(*shot, muzzle->position(), Quat{});
    if (Rigidbody* rb = copy->getComponent<Rigidbody>()) rb->setVelocity(muzzle->forward() * bulletSpeed);
}

void EnemyRobotShooter::DisableThings() {
    // The agent goes off first so that it does not steer the body while physics throws it.
    if (NavMeshAgent* a = agent.get()) a->setEnabled(false);
    if (Rigidbody* body = rgb.get()) {
        // Forces do not move a kinematic body, so this must precede the impulses. Equal pushes of
        // 5 back and 5 up throw the robot at 45 degrees.
        body->isKinematic = false;
        Transform& t = transform();
        body->addForce(-t.forward() * 5.0f, ForceMode::Impulse);
        body->addForce(t.up() * 5.0f, ForceMode::Impulse);
    }
    if (EnemyFireGroundedRobot* h = eFG.get()) h->ReduceEnemyHealth(500);
}
