/*
 * Turns the static collision geometry of a loaded scene into a tiled Detour navigation mesh and
 * moves a crowd of agents over it. Staging stores the settings, loading runs build(), and
 * unloading drops crowd, query and mesh while the agents stay registered. The mesh, its query
 * object and the crowd live in Impl, and an agent refers to the crowd only by its crowdIndex_,
 * where -1 means off the mesh. Each frame onAnimate() passes agent changes to the crowd, steps it
 * once, then writes positions and rotations back to the transforms. Path queries use the mesh
 * directly and need no agent.
 */
#include "platform/nav/NavigationSystem.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include "platform/Log.h"
#include "platform/nav/NavMeshAgent.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/physics/ProceduralMesh.h"

namespace engine {

VT_SYSTEM(NavigationSystem, 110);

namespace {
constexpr int kMaxAgents = 512;
constexpr unsigned short kWalkFlag = 1;

// Detour objects come from its own allocator, so each unique_ptr needs the matching dtFree
// function instead of delete.
struct NavMeshFree {
    void operator()(dtNavMesh* m) const { dtFreeNavMesh(m); }
};
struct QueryFree {
    void operator()(dtNavMeshQuery* q) const { dtFreeNavMeshQuery(q); }
};
struct CrowdFree {
    void operator()(dtCrowd* c) const { dtFreeCrowd(c); }
};

// %g keeps the limits short in messages: 0.05 prints as 0.05, where std::to_string would give
// 0.050000.
std::string fmt(float v) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", double(v));
    return b;
}

// Walks up the parents and puts each name in front, giving root/child/object for log messages.
std::string objectPath(const GameObject& go) {
    std::string p = go.name();
    for (Transform* t = go.transform().parent(); t; t = t->parent()) p = t->gameObject().name() + "/" + p;
    return p;
}
}  // namespace

// The crowd and the query hold raw pointers to the mesh. Members are destroyed in reverse order,
// so the mesh must stay declared before both.
struct NavigationSystem::Impl {
    std::unique_ptr<dtNavMesh, NavMeshFree> mesh;
    std::unique_ptr<dtNavMeshQuery, QueryFree> query;
    std::unique_ptr<dtCrowd, CrowdFree> crowd;
    // Used for the point and path queries of this class. A polygon passes only if it carries
    // kWalkFlag, which build() gives to walkable areas.
    dtQueryFilter filter;
    int tiles = 0;
    int polys = 0;
    // Set by build() together with the crowd. Agent radii are capped to it because the crowd is
    // initialised for no larger agent.
    float maxAgentRadius = 0;
};

NavigationSystem::NavigationSystem() : impl_(std::make_unique<Impl>()) {
    impl_->filter.setIncludeFlags(kWalkFlag);
    impl_->filter.setExcludeFlags(0);
}

NavigationSystem::~NavigationSystem() {
    for (NavMeshAgent* a : agents_) a->crowdIndex_ = -1;
}

NavigationSystem* NavigationSystem::get() {
    return Engine::exists() ? Engine::current().system<NavigationSystem>() : nullptr;
}

// Starts from a fresh NavSettings, so a key that is absent takes its default and not the value of
// the previous scene. Anything but a JSON object gives all defaults.
NavSettings NavigationSystem::readSettings(const nlohmann::json& s, const std::string& where) {
    NavSettings out;
    if (!s.is_object()) return out;
    // Both limits are allowed values. The field still holds its default when it is checked, which
    // is why the message can print it as the value used.
    auto num = [&](const char* key, float& field, float lo, float hi) {
        auto it = s.find(key);
        if (it == s.end()) return;
        if (!it->is_number() || it->get<double>() < lo || it->get<double>() > hi) {
            Log::error(where + ": settings, '" + key + "': expected a number from " + fmt(lo) + " to " + fmt(hi) +
                       ", found " + it->dump() + "; the default " + fmt(field) + " is used");
            return;
        }
        field = it->get<float>();
    };
    num("navAgentRadius", out.agentRadius, 0.05f, 10);
    num("navAgentHeight", out.agentHeight, 0.1f, 20);
    num("navAgentClimb", out.agentClimb, 0, 10);
    num("navAgentSlope", out.agentSlope, 0, 89);
    num("navCellSize", out.cellSize, 0.05f, 5);
    num("navCellHeight", out.cellHeight, 0.02f, 5);
    // num() works on floats, so the tile size makes a round trip through one; a fraction is cut
    // off, 64.7 becoming 64.
    float tile = float(out.tileSize);
    num("navTileSize", tile, 16, 512);
    out.tileSize = int(tile);
    if (auto it = s.find("navMesh"); it != s.end()) {
        if (it->is_boolean())
            out.mesh = it->get<bool>();
        else
            Log::error(where + ": settings, 'navMesh': expected true or false, found " + it->dump() +
                       "; a mesh is built");
    }
    return out;
}

void NavigationSystem::onSceneStaged(const std::vector<GameObject*>&, const nlohmann::json& settings) {
    settings_ = readSettings(settings, "scene being loaded");
}

void NavigationSystem::onSceneLoaded() { build(); }

// Also the first step of build(), so a rebuild starts empty. Indices are cleared because they mean
// nothing in a later crowd, and the users of the mesh go before the mesh itself.
void NavigationSystem::onSceneUnload() {
    for (NavMeshAgent* a : agents_) a->crowdIndex_ = -1;
    impl_->crowd.reset();
    impl_->query.reset();
    impl_->mesh.reset();
    impl_->tiles = impl_->polys = 0;
}

bool NavigationSystem::hasMesh() const { return impl_->mesh != nullptr; }
int NavigationSystem::tileCount() const { return impl_->tiles; }
int NavigationSystem::polygonCount() const { return impl_->polys; }

// Replaces any earlier mesh and puts every registered agent on the new one. The result is true
// only if at least one polygon was added; a mesh without polygons still exists, so hasMesh() can
// be true after a false result.
bool NavigationSystem::build() {
    onSceneUnload();
    auto* ps = PhysicsSystem::get();
    if (!ps) return false;
    const NavSettings& st = settings_;
    if (!st.mesh) {  // a scene that walks nothing (a menu over the city) gets no mesh
        for (NavMeshAgent* a : agents_) place(a);
        return false;
    }

    // Input: world-space triangles of the static scenery.
    std::vector<float> verts;
    std::vector<int> tris;
    float bmin[3] = {1e30f, 1e30f, 1e30f}, bmax[3] = {-1e30f, -1e30f, -1e30f};
    ps->staticGeometry([&](const Collider&, const TriangleMesh& m) {
        // Indices of each collider count from its own first vertex, so they are shifted by the
        // vertices already stored: after a mesh of 8 vertices, index 0 of the next becomes 8.
        int base = int(verts.size() / 3);
        for (const Vec3& v : m.vertices) {
            verts.insert(verts.end(), {v.x, v.y, v.z});
            for (int i = 0; i < 3; ++i) {
                bmin[i] = std::min(bmin[i], v[i]);
                bmax[i] = std::max(bmax[i], v[i]);
            }
        }
        for (int i : m.indices) tris.push_back(base + i);
    });
    const int ntris = int(tris.size() / 3), nverts = int(verts.size() / 3);
    if (ntris == 0) {
        for (NavMeshAgent* a : agents_) place(a);
        return false;
    }
    // Extends the volume one agent height above the highest vertex; each tile takes its upper
    // bound from here.
    bmax[1] += st.agentHeight;

    // Recast wants cells where the settings hold world units. Height and radius round up and climb
    // rounds down, so rounding errs towards a stricter agent. With the defaults, height 2.0 / 0.2
    // gives 10 cells, climb 0.4 / 0.2 gives 2 and radius 0.5 / 0.5 gives 1.
    rcConfig cfg{};
    cfg.cs = st.cellSize;
    cfg.ch = st.cellHeight;
    cfg.walkableSlopeAngle = st.agentSlope;
    cfg.walkableHeight = int(std::ceil(st.agentHeight / cfg.ch));
    cfg.walkableClimb = int(std::floor(st.agentClimb / cfg.ch));
    cfg.walkableRadius = int(std::ceil(st.agentRadius / cfg.cs));
    cfg.maxEdgeLen = int(12.0f / cfg.cs);
    cfg.maxSimplificationError = 1.3f;
    // Region areas are counted in cells: at the default cell size of 0.5, 64 cells cover 16 square
    // units.
    cfg.minRegionArea = 8 * 8;
    cfg.mergeRegionArea = 20 * 20;
    cfg.maxVertsPerPoly = 6;
    cfg.detailSampleDist = cfg.cs * 6;
    cfg.detailSampleMaxError = cfg.ch;
    // The border must be wider than the erosion radius, so that erosion from the cut edge of the
    // raster does not reach the tile proper.
    cfg.borderSize = cfg.walkableRadius + 3;

    // Tiles: as many as the 22 bits of tile and polygon ids allow.
    int tileSize = st.tileSize;
    // Doubles the tile side until the tile index fits in 12 bits, leaving at least 10 for
    // polygons, or until the side reaches 1024 cells. A scene of 4000 by 4000 units with 32-unit
    // tiles needs 125 x 125 = 15625 tiles, 14 bits; at 64 units it is 63 x 63 = 3969, which fits
    // in 12.
    int tw = 0, th = 0, tileBits = 0;
    for (;;) {
        float tws = tileSize * cfg.cs;
        tw = std::max(1, int(std::ceil((bmax[0] - bmin[0]) / tws)));
        th = std::max(1, int(std::ceil((bmax[2] - bmin[2]) / tws)));
        tileBits = 0;
        while ((1 << tileBits) < tw * th) ++tileBits;
        if (tileBits <= 12 || tileSize >= 1024) break;
        tileSize *= 2;
    }
    // Bits not needed for tiles go to polygons, up to 16: 100 tiles take 7 bits and leave 15, or
    // 32768 polygons per tile.
    const int polyBits = std::min(22 - tileBits, 16);
    const float tileWorld = tileSize * cfg.cs;
    cfg.tileSize = tileSize;
    cfg.width = cfg.height = tileSize + cfg.borderSize * 2;

    dtNavMeshParams np{};
    rcVcopy(np.orig, bmin);
    np.tileWidth = np.tileHeight = tileWorld;
    np.maxTiles = 1 << tileBits;
    np.maxPolys = 1 << polyBits;
    impl_->mesh.reset(dtAllocNavMesh());
    if (!impl_->mesh || dtStatusFailed(impl_->mesh->init(&np))) {
        Log::error("navigation: could not set up a mesh of " + std::to_string(tw * th) + " tiles");
        impl_->mesh.reset();
        return false;
    }

    // Triangles per tile (by bounds, with the border).
    std::vector<std::vector<int>> perTile(size_t(tw) * th);
    // A triangle is listed in every tile whose bordered area its bounds touch. With a border of 2
    // and tiles of 32, one spanning x 30 to 31 from the origin goes to tiles 0 and 1, since 33 /
    // 32 rounds down to 1.
    const float border = cfg.borderSize * cfg.cs;
    for (int t = 0; t < ntris; ++t) {
        float mn[2] = {1e30f, 1e30f}, mx[2] = {-1e30f, -1e30f};
        for (int k = 0; k < 3; ++k) {
            const float* v = &verts[size_t(tris[t * 3 + k]) * 3];
            mn[0] = std::min(mn[0], v[0]); mx[0] = std::max(mx[0], v[0]);
            mn[1] = std::min(mn[1], v[2]); mx[1] = std::max(mx[1], v[2]);
        }
        int x0 = std::clamp(int(std::floor((mn[0] - border - bmin[0]) / tileWorld)), 0, tw - 1);
        int x1 = std::clamp(int(std::floor((mx[0] + border - bmin[0]) / tileWorld)), 0, tw - 1);
        int z0 = std::clamp(int(std::floor((mn[1] - border - bmin[2]) / tileWorld)), 0, th - 1);
        int z1 = std::clamp(int(std::floor((mx[1] + border - bmin[2]) / tileWorld)), 0, th - 1);
        for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x) perTile[size_t(z) * tw + x].push_back(t);
    }

    // Tiles are independent: they are built on a few threads, then added in
    // tile order (the same mesh whatever the timing).
    struct TileData {
        // Allocated by Detour and owned here until addTile() accepts it. Null marks a tile that
        // produced nothing.
        unsigned char* data = nullptr;
        int size = 0;
        int polys = 0;
    };
    // Sized before the threads start and never resized; each tile writes only its own slot, so no
    // lock is needed.
    std::vector<TileData> built(size_t(tw) * th);
    // Runs the Recast stages for one tile: heightfield, compact heightfield, regions, contours,
    // polygons, detail mesh, Detour data. Once a stage fails, ok stays false, the later ones are
    // skipped and the slot stays empty. The two vectors are scratch space of the calling thread,
    // kept between tiles to reuse their memory.
    auto buildTile = [&](rcContext& ctx, int tx, int tz, std::vector<int>& tileTris, std::vector<unsigned char>& areas) {
            const auto& list = perTile[size_t(tz) * tw + tx];
            if (list.empty()) return;
            rcConfig tc = cfg;
            // The raster reaches one border past the tile on each side so that neighbours agree
            // along their shared edge. With the defaults, tile 1 covers 32 to 64 from the origin
            // and rasterizes 30 to 66, which is 36 / 0.5 = 72 cells, the width set in cfg.
            tc.bmin[0] = bmin[0] + tx * tileWorld - border;
            tc.bmin[1] = bmin[1];
            tc.bmin[2] = bmin[2] + tz * tileWorld - border;
            tc.bmax[0] = bmin[0] + (tx + 1) * tileWorld + border;
            tc.bmax[1] = bmax[1];
            tc.bmax[2] = bmin[2] + (tz + 1) * tileWorld + border;
            tileTris.clear();
            for (int t : list) tileTris.insert(tileTris.end(), {tris[t * 3], tris[t * 3 + 1], tris[t * 3 + 2]});
            const int nt = int(list.size());
            // Marking only sets the walkable triangles and leaves the rest alone, so values from
            // the previous tile must be cleared to 0, the unwalkable area.
            areas.assign(nt, 0);
            rcHeightfield* hf = rcAllocHeightfield();
            rcCompactHeightfield* chf = nullptr;
            rcContourSet* cset = nullptr;
            rcPolyMesh* pm = nullptr;
            rcPolyMeshDetail* dm = nullptr;
            unsigned char* data = nullptr;
            int dataSize = 0;
            bool ok = hf && rcCreateHeightfield(&ctx, *hf, tc.width, tc.height, tc.bmin, tc.bmax, tc.cs, tc.ch);
            if (ok) {
                rcMarkWalkableTriangles(&ctx, tc.walkableSlopeAngle, verts.data(), nverts, tileTris.data(), nt, areas.data());
                ok = rcRasterizeTriangles(&ctx, verts.data(), nverts, tileTris.data(), areas.data(), nt, *hf, tc.walkableClimb);
            }
            if (ok) {
                // The order matters: this pass can make spans walkable again and would undo
                // removals by the ledge pass if it ran after it.
                rcFilterLowHangingWalkableObstacles(&ctx, tc.walkableClimb, *hf);
                rcFilterLedgeSpans(&ctx, tc.walkableHeight, tc.walkableClimb, *hf);
                rcFilterWalkableLowHeightSpans(&ctx, tc.walkableHeight, *hf);
                chf = rcAllocCompactHeightfield();
                ok = chf && rcBuildCompactHeightfield(&ctx, tc.walkableHeight, tc.walkableClimb, *hf, *chf);
            }
            // Shrinks the walkable area by the agent radius, so that an agent's centre can follow
            // the mesh edge without its body entering a wall.
            ok = ok && rcErodeWalkableArea(&ctx, tc.walkableRadius, *chf);
            // Monotone partitioning needs no distance field, so none is built beforehand.
            ok = ok && rcBuildRegionsMonotone(&ctx, *chf, tc.borderSize, tc.minRegionArea, tc.mergeRegionArea);
            if (ok) {
                cset = rcAllocContourSet();
                ok = cset && rcBuildContours(&ctx, *chf, tc.maxSimplificationError, tc.maxEdgeLen, *cset);
            }
            // A tile without contours is not a failure; it simply has nothing to walk on.
            if (ok && cset->nconts > 0) {
                pm = rcAllocPolyMesh();
                ok = pm && rcBuildPolyMesh(&ctx, *cset, tc.maxVertsPerPoly, *pm);
                if (ok) {
                    dm = rcAllocPolyMeshDetail();
                    ok = dm && rcBuildPolyMeshDetail(&ctx, *pm, *chf, tc.detailSampleDist, tc.detailSampleMaxError, *dm);
                }
                // Vertex indices in the polygon mesh are 16-bit with 0xffff reserved, so a tile
                // with that many vertices or more is left out.
                if (ok && pm->npolys > 0 && pm->nverts < 0xffff) {
                    // Recast leaves the flags at 0, and a polygon with no flags is refused by the
                    // query filter.
                    for (int i = 0; i < pm->npolys; ++i) pm->flags[i] = pm->areas[i] == RC_WALKABLE_AREA ? kWalkFlag : 0;
                    dtNavMeshCreateParams p{};
                    p.verts = pm->verts;
                    p.vertCount = pm->nverts;
                    p.polys = pm->polys;
                    p.polyAreas = pm->areas;
                    p.polyFlags = pm->flags;
                    p.polyCount = pm->npolys;
                    p.nvp = pm->nvp;
                    p.detailMeshes = dm->meshes;
                    p.detailVerts = dm->verts;
                    p.detailVertsCount = dm->nverts;
                    p.detailTris = dm->tris;
                    p.detailTriCount = dm->ntris;
                    // These three are in world units, unlike their namesakes in rcConfig, which
                    // count cells.
                    p.walkableHeight = st.agentHeight;
                    p.walkableRadius = st.agentRadius;
                    p.walkableClimb = st.agentClimb;
                    p.tileX = tx;
                    p.tileY = tz;
                    rcVcopy(p.bmin, pm->bmin);
                    rcVcopy(p.bmax, pm->bmax);
                    p.cs = tc.cs;
                    p.ch = tc.ch;
                    p.buildBvTree = true;
                    if (dtCreateNavMeshData(&p, &data, &dataSize))
                        built[size_t(tz) * tw + tx] = {data, dataSize, pm->npolys};
                }
            }
            // Reached from every stage, failed or not. The pointers start as null and the Recast
            // free functions accept null.
            rcFreePolyMeshDetail(dm);
            rcFreePolyMesh(pm);
            rcFreeContourSet(cset);
            rcFreeCompactHeightfield(chf);
            rcFreeHeightField(hf);
    };
    const int total = tw * th;
    // hardware_concurrency() may return 0, which the clamp raises to 1. The upper limit is 8 or
    // the tile count: 16 cores and 3 tiles give 3 threads.
    const int threads = std::clamp(int(std::thread::hardware_concurrency()), 1, std::min(8, total));
    std::atomic<int> next{0};
    auto worker = [&] {
        rcContext ctx(false);
        std::vector<int> tileTris;
        std::vector<unsigned char> areas;
        // Each fetch_add hands out one tile number, so no tile is built twice and slow tiles do
        // not hold up other threads. With 5 tiles per row, number 7 is x 2, z 1.
        for (int i; (i = next.fetch_add(1)) < total;) buildTile(ctx, i % tw, i / tw, tileTris, areas);
    };
    std::vector<std::thread> pool;
    // Starts at 1 because the calling thread runs worker() as well. The joins must finish before
    // the slots are read.
    for (int i = 1; i < threads; ++i) pool.emplace_back(worker);
    worker();
    for (auto& t : pool) t.join();
    for (TileData& t : built) {
        if (!t.data) continue;
        // With DT_TILE_FREE_DATA the mesh owns the data once it is accepted; a refused tile still
        // belongs to this code and is freed below.
        if (dtStatusSucceed(impl_->mesh->addTile(t.data, t.size, DT_TILE_FREE_DATA, 0, nullptr))) {
            ++impl_->tiles;
            impl_->polys += t.polys;
        } else {
            dtFree(t.data);
        }
    }

    impl_->query.reset(dtAllocNavMeshQuery());
    impl_->query->init(impl_->mesh.get(), 4096);
    impl_->crowd.reset(dtAllocCrowd());
    // Leaves room for agents larger than the one the mesh was built for: radius 0.5 gives 2,
    // radius 1.5 gives 3.
    impl_->maxAgentRadius = std::max(2.0f, st.agentRadius * 2);
    impl_->crowd->init(kMaxAgents, impl_->maxAgentRadius, impl_->mesh.get());
    // Changes a copy of avoidance preset 0, so the remaining values keep their defaults.
    // updateParams() selects this preset for every agent.
    dtObstacleAvoidanceParams oa = *impl_->crowd->getObstacleAvoidanceParams(0);
    oa.adaptiveDivs = 5;
    oa.adaptiveRings = 2;
    oa.adaptiveDepth = 1;
    impl_->crowd->setObstacleAvoidanceParams(0, &oa);
    // Agents registered before the mesh existed get their place in the crowd here.
    for (NavMeshAgent* a : agents_) place(a);
    return impl_->polys > 0;
}

bool NavigationSystem::nearestPoint(const Vec3& p, float searchRadius, Vec3& out) const {
    if (!impl_->query) return false;
    // Half-sizes of a search box, not a radius. The vertical one is at least two agent heights:
    // radius 2 and height 2 search 4 up and down.
    const float ext[3] = {searchRadius, std::max(searchRadius, settings_.agentHeight * 2), searchRadius};
    const float pos[3] = {p.x, p.y, p.z};
    dtPolyRef ref = 0;
    float nearest[3];
    // Detour reports success even when the box holds no polygon, so the reference is tested too.
    // On failure `out` is left unchanged.
    if (dtStatusFailed(impl_->query->findNearestPoly(pos, ext, &impl_->filter, &ref, nearest)) || !ref) return false;
    out = {nearest[0], nearest[1], nearest[2]};
    return true;
}

float NavigationSystem::pathLength(const Vec3& from, const Vec3& to) const {
    std::vector<Vec3> corners;
    // Failure is -1 because 0 is a valid length.
    if (!findPath(from, to, corners)) return -1;
    float len = 0;
    for (size_t i = 1; i < corners.size(); ++i) len += Vec3::distance(corners[i - 1], corners[i]);
    return len;
}

bool NavigationSystem::findPath(const Vec3& from, const Vec3& to, std::vector<Vec3>& corners) const {
    corners.clear();
    if (!impl_->query) return false;
    const float ext[3] = {2, 4, 2};
    float a[3] = {from.x, from.y, from.z}, b[3] = {to.x, to.y, to.z};
    dtPolyRef ra = 0, rb = 0;
    float na[3], nb[3];
    impl_->query->findNearestPoly(a, ext, &impl_->filter, &ra, na);
    impl_->query->findNearestPoly(b, ext, &impl_->filter, &rb, nb);
    if (!ra || !rb) return false;
    dtPolyRef path[512];
    int n = 0;
    impl_->query->findPath(ra, rb, na, nb, &impl_->filter, path, &n, 512);
    // Detour returns a partial path when the goal cannot be reached, and cuts one longer than 512
    // polygons. In both cases the last polygon is not the goal's, and this counts as no path.
    if (n == 0 || path[n - 1] != rb) return false;
    float pts[512 * 3];
    int np = 0;
    // Pulls the polygon corridor tight into the corner points that are returned.
    impl_->query->findStraightPath(na, nb, path, n, pts, nullptr, nullptr, &np, 512);
    corners.reserve(static_cast<size_t>(np));
    for (int i = 0; i < np; ++i) corners.push_back({pts[i * 3], pts[i * 3 + 1], pts[i * 3 + 2]});
    return np > 0;
}

// ---------------------------------------------------------------------------
void NavigationSystem::addAgent(NavMeshAgent* a) {
    // Adding an agent twice keeps one entry, but it is placed again.
    if (std::find(agents_.begin(), agents_.end(), a) == agents_.end()) agents_.push_back(a);
    place(a);
}

void NavigationSystem::removeAgent(NavMeshAgent* a) {
    if (a->crowdIndex_ >= 0 && impl_->crowd) impl_->crowd->removeAgent(a->crowdIndex_);
    a->crowdIndex_ = -1;
    agents_.erase(std::remove(agents_.begin(), agents_.end(), a), agents_.end());
}

// Needs a crowd and a valid crowdIndex_. It runs every frame for each agent on the mesh, so edits
// to the component's fields take effect without any notification.
void NavigationSystem::updateParams(NavMeshAgent* a) {
    dtCrowdAgentParams p{};
    p.radius = std::min(std::max(0.05f, a->radius), impl_->maxAgentRadius);
    p.height = std::max(0.1f, a->height);
    p.maxAcceleration = std::max(0.0f, a->acceleration);
    p.maxSpeed = std::max(0.0f, a->speed);
    // Ranges scale with the agent: radius 0.5 looks 6 units around for neighbours and 15 ahead to
    // shorten its path.
    p.collisionQueryRange = p.radius * 12;
    p.pathOptimizationRange = p.radius * 30;
    p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO |
                    DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION;
    p.obstacleAvoidanceType = 0;
    p.separationWeight = 2;
    impl_->crowd->updateAgentParameters(a->crowdIndex_, &p);
}

// Onto the nearest mesh point (the object moves there), or off the mesh.
void NavigationSystem::place(NavMeshAgent* a) {
    // Gives back the old crowd slot first, so placing an agent again does not occupy two.
    if (a->crowdIndex_ >= 0 && impl_->crowd) impl_->crowd->removeAgent(a->crowdIndex_);
    a->crowdIndex_ = -1;
    if (!impl_->crowd) return;
    Vec3 at;
    // The search grows with the agent: radius 0.5 searches 2 units, radius 1 searches 4. If no
    // mesh is near, the agent keeps index -1 and its position.
    if (!nearestPoint(a->transform().position(), std::max(2.0f, a->radius * 4), at)) return;
    dtCrowdAgentParams p{};
    p.radius = std::min(std::max(0.05f, a->radius), impl_->maxAgentRadius);
    p.height = a->height;
    p.maxSpeed = a->speed;
    p.maxAcceleration = a->acceleration;
    const float pos[3] = {at.x, at.y, at.z};
    a->crowdIndex_ = impl_->crowd->addAgent(pos, &p);
    if (a->crowdIndex_ < 0) {
        Log::warning("NavMeshAgent on '" + objectPath(a->gameObject()) + "': the crowd is full (" +
                     std::to_string(kMaxAgents) + " agents)");
        return;
    }
    updateParams(a);
    a->transform().setPosition(at);
    // Recorded after setPosition(), otherwise onAnimate() would take this move for one made by
    // hand and place the agent again.
    a->version_ = a->transform().version();
    a->warnedOffMesh_ = false;
    a->appliedStopped_ = false;
    // The new crowd slot has no target, so the earlier destination is requested again. A stopped
    // agent gets it from onAnimate() when it resumes.
    if (a->hasPath_ && !a->isStopped) agentSetDestination(a, a->destination_);
}

bool NavigationSystem::agentSetDestination(NavMeshAgent* a, const Vec3& target) {
    if (!a->isOnNavMesh() || !impl_->crowd) {
        // Warns once; place() rearms the warning when the agent gets back onto the mesh.
        if (!a->warnedOffMesh_) {
            Log::warning("NavMeshAgent on '" + objectPath(a->gameObject()) +
                         "': a destination was set while the agent is not on the navigation mesh; ignored");
            a->warnedOffMesh_ = true;
        }
        return false;
    }
    const float ext[3] = {2, 4, 2};
    const float pos[3] = {target.x, target.y, target.z};
    dtPolyRef ref = 0;
    float nearest[3];
    impl_->query->findNearestPoly(pos, ext, &impl_->filter, &ref, nearest);
    if (!ref) return false;
    a->destination_ = {nearest[0], nearest[1], nearest[2]};
    a->hasPath_ = true;
    // The destination kept is the snapped mesh point, not the target passed in. A stopped agent
    // only stores it, and the request follows when it resumes.
    if (!a->isStopped) impl_->crowd->requestMoveTarget(a->crowdIndex_, ref, nearest);
    return true;
}

void NavigationSystem::agentResetPath(NavMeshAgent* a) {
    if (a->crowdIndex_ >= 0 && impl_->crowd) impl_->crowd->resetMoveTarget(a->crowdIndex_);
}

bool NavigationSystem::agentWarp(NavMeshAgent* a, const Vec3& p) {
    // The position is set even for a disabled agent. For an enabled one, place() then moves it to
    // the nearest mesh point, if there is one.
    a->transform().setPosition(p);
    if (!a->isActiveAndEnabled()) return false;
    place(a);
    return a->crowdIndex_ >= 0;
}

float NavigationSystem::agentRemainingDistance(const NavMeshAgent* a) const {
    if (!a->hasPath_) return 0;
    if (a->crowdIndex_ < 0 || !impl_->crowd) return Vec3::distance(a->transform().position(), a->destination_);
    const dtCrowdAgent* ag = impl_->crowd->getAgent(a->crowdIndex_);
    // Without a target or corners there is no path to measure, so the straight line stands in for
    // it.
    if (ag->targetState == DT_CROWDAGENT_TARGET_NONE || ag->ncorners == 0)
        return Vec3::distance(a->transform().position(), a->destination_);
    float len = 0;
    const float* prev = ag->npos;
    for (int i = 0; i < ag->ncorners; ++i) {
        len += std::sqrt(dtVdistSqr(prev, &ag->cornerVerts[i * 3]));
        prev = &ag->cornerVerts[i * 3];
    }
    // The crowd keeps only the next few corners. If the last one is not the end of the path, the
    // rest is estimated as a straight line: 3 to the corner and 4 on to the destination give 7.
    if (!(ag->cornerFlags[ag->ncorners - 1] & DT_STRAIGHTPATH_END)) {
        const float d[3] = {a->destination_.x, a->destination_.y, a->destination_.z};
        len += std::sqrt(dtVdistSqr(prev, d));
    }
    return len;
}

Vec3 NavigationSystem::agentVelocity(const NavMeshAgent* a) const {
    if (a->crowdIndex_ < 0 || !impl_->crowd) return {};
    const float* v = impl_->crowd->getAgent(a->crowdIndex_)->vel;
    return {v[0], v[1], v[2]};
}

void NavigationSystem::onAnimate(double dt) {
    if (!impl_->crowd || agents_.empty() || dt <= 0) return;
    dtCrowd& crowd = *impl_->crowd;
    std::vector<NavMeshAgent*> list = agents_;
    for (NavMeshAgent* a : list) {
        if (a->crowdIndex_ < 0) continue;
        // The version differs from the recorded one when something else changed the transform
        // since the last step, so the crowd has to take over the new position.
        if (a->transform().version() != a->version_) {
            place(a);  // moved by hand
            if (a->crowdIndex_ < 0) continue;
        }
        updateParams(a);
        // Acts only on a change of isStopped, not on every frame it is set.
        if (a->isStopped != a->appliedStopped_) {
            a->appliedStopped_ = a->isStopped;
            if (a->isStopped) {
                crowd.resetMoveTarget(a->crowdIndex_);
                dtCrowdAgent* ag = const_cast<dtCrowdAgent*>(crowd.getAgent(a->crowdIndex_));
                // Dropping the target alone would let the agent brake over several frames;
                // clearing the velocities halts it at once. getAgent() returns a const pointer,
                // hence the cast.
                dtVset(ag->vel, 0, 0, 0);
                dtVset(ag->nvel, 0, 0, 0);
                dtVset(ag->dvel, 0, 0, 0);
            } else if (a->hasPath_) {
                agentSetDestination(a, a->destination_);
            }
        }
        // Within the stopping distance of the destination: stop there.
        if (a->hasPath_ && !a->isStopped && crowd.getAgent(a->crowdIndex_)->targetState != DT_CROWDAGENT_TARGET_NONE &&
            agentRemainingDistance(a) <= std::max(a->stoppingDistance, 0.05f))
            crowd.resetMoveTarget(a->crowdIndex_);
    }
    // One step moves all agents together, so every change must be passed on before it and results
    // read after it.
    crowd.update(float(dt), nullptr);
    for (NavMeshAgent* a : agents_) {
        if (a->crowdIndex_ < 0) continue;
        const dtCrowdAgent* ag = crowd.getAgent(a->crowdIndex_);
        Transform& t = a->transform();
        t.setPosition({ag->npos[0], ag->npos[1], ag->npos[2]});
        // Height is dropped so that agents turn only about the vertical axis. Below a speed of
        // 0.01 (1e-4 squared) the heading is too uncertain to follow, and the rotation is kept.
        Vec3 v{ag->vel[0], 0, ag->vel[2]};
        if (a->updateRotation && v.sqrLength() > 1e-4f)
            t.setRotation(Quat::rotateTowards(t.rotation(), Quat::lookRotation(v), a->angularSpeed * float(dt)));
        // Taken after both writes, so the next frame does not see them as a move by hand.
        a->version_ = t.version();
    }
}

}  // namespace engine
