// The navigation mesh of the running scene and the crowd of its agents.
//
// The mesh is built when a scene has loaded, from its enabled static solid
// colliders (no body, not triggers), for agents described by the scene
// settings (docs/DATA_FORMAT.md, "Navigation settings"). It is built in
// tiles, so a large city stays quick to build. Agents step every frame.
#pragma once

#include <memory>
#include <vector>

#include "platform/Engine.h"

namespace engine {

class NavMeshAgent;

struct NavSettings {
    float agentRadius = 0.5f;
    float agentHeight = 2.0f;
    float agentClimb = 0.4f;   // highest step walked up
    float agentSlope = 45.0f;  // steepest walkable slope, degrees
    float cellSize = 0.5f;     // horizontal resolution of the mesh
    float cellHeight = 0.2f;
    int tileSize = 64;         // cells per tile side
    bool mesh = true;          // false: the scene needs no navigation (a menu's backdrop), no mesh is built
};

class NavigationSystem : public System {
public:
    NavigationSystem();
    ~NavigationSystem() override;
    static NavigationSystem* get();

    void onSceneStaged(const std::vector<GameObject*>& roots, const nlohmann::json& settings) override;
    void onSceneLoaded() override;
    void onSceneUnload() override;
    void onAnimate(double dt) override;

    // Reads the settings keys; bad values are logged (with `where`) and the defaults kept.
    static NavSettings readSettings(const nlohmann::json& settings, const std::string& where);
    void setSettings(const NavSettings& s) { settings_ = s; }
    const NavSettings& settings() const { return settings_; }

    // Builds the mesh from the static colliders now; false when nothing walkable was found.
    bool build();
    bool hasMesh() const;
    int tileCount() const;
    int polygonCount() const;
    // The nearest point of the mesh within `searchRadius` (horizontally) of `p`.
    bool nearestPoint(const Vec3& p, float searchRadius, Vec3& out) const;
    // Path length between two points over the mesh (-1 when there is no path).
    float pathLength(const Vec3& from, const Vec3& to) const;
    // The corners of the shortest path over the mesh, from the mesh point
    // nearest `from` to the one nearest `to`, both included; false (and no
    // corners) when there is no path.
    bool findPath(const Vec3& from, const Vec3& to, std::vector<Vec3>& corners) const;

    // Agent side.
    void addAgent(NavMeshAgent* a);
    void removeAgent(NavMeshAgent* a);
    bool agentSetDestination(NavMeshAgent* a, const Vec3& target);
    void agentResetPath(NavMeshAgent* a);
    bool agentWarp(NavMeshAgent* a, const Vec3& p);
    float agentRemainingDistance(const NavMeshAgent* a) const;
    Vec3 agentVelocity(const NavMeshAgent* a) const;

    struct Impl;

private:
    void place(NavMeshAgent* a);
    void updateParams(NavMeshAgent* a);
    std::unique_ptr<Impl> impl_;
    NavSettings settings_;
    std::vector<NavMeshAgent*> agents_;
};

}  // namespace engine
