/*
 * Reads the battle's JSON into a BattleContent, checking ranges, model names and node roles on the
 * way. LoadBattleContent makes one BattleContentReader, whose Read opens the document and runs the
 * part readers in a fixed order joined by &&, so the first fault ends the load and its text comes
 * back through `error`. Models come first because the player and enemy readers look up their model
 * names in the finished map and count roles in the trees. Values go straight into the caller's
 * struct, so after a failure it holds whatever was read before the fault.
 */
#include "scene/battle_content.h"

#include <set>

#include "scene/content_file.h"

namespace sky {
namespace {

// The root counts as depth 0 and a node is refused when its depth is above this value, so a tree
// may have 13 levels in all.
constexpr int kMaxModelDepth = 12;

// Fills `out` from one JSON object, then calls itself for the children. `path` grows with each
// step, for example to models.x.children[2].children[0], so that a fault names the exact node.
bool ReadModelNode(ContentFile& f, const Json& j, const std::string& path, ModelNode& out, int depth) {
    if (!j.is_object()) return f.Fail(path, "expected an object");
    // Ends the recursion before the node's fields are read, so the depth reached here is bounded
    // whatever the file nests.
    if (depth > kMaxModelDepth) return f.Fail(path, "nested too deep");
    bool ok = f.String(j, path, "name", out.name, false) && f.OptionalVec<3>(j, path, "position", out.position) &&
              f.OptionalVec<3>(j, path, "euler", out.euler) && f.OptionalVec<3>(j, path, "scale", out.scale) &&
              f.OptionalString(j, path, "mesh", out.mesh) && f.OptionalString(j, path, "texture", out.texture) &&
              f.OptionalString(j, path, "tag", out.tag) && f.OptionalString(j, path, "role", out.role) &&
              f.OptionalString(j, path, "layer", out.layer);
    if (!ok) return false;
    if (out.name.find('/') != std::string::npos) return f.Fail(path + ".name", "must not hold \"/\"");
    // Three numbers leave the alpha at the struct's default: [0.2, 0.4, 0.6] gives (0.2, 0.4, 0.6,
    // 1). A fourth number replaces it.
    if (auto colour = j.find("color"); colour != j.end()) {
        if (!colour->is_array() || (colour->size() != 3 && colour->size() != 4))
            return f.Fail(path + ".color", "expected 3 or 4 numbers");
        for (size_t i = 0; i < colour->size(); ++i) {
            if (!(*colour)[i].is_number()) return f.Fail(path + ".color", "expected 3 or 4 numbers");
            out.color[static_cast<int>(i)] = (*colour)[i].get<float>();
        }
    }
    // An empty layer passes, and the node's collider then goes on the layer handed to BuildModel.
    if (!out.layer.empty() && out.layer != "player" && out.layer != "enemy")
        return f.Fail(path + ".layer", "must be player or enemy");
    if (auto collider = j.find("collider"); collider != j.end()) {
        const std::string at = path + ".collider";
        if (!collider->is_object()) return f.Fail(at, "expected an object");
        // Box is looked for first, so a collider that gives both shapes becomes a box and its
        // sphere is not read.
        if (collider->contains("box")) {
            if (!f.Vec<3>(*collider, at, "box", out.boxSize)) return false;
            out.hasBoxCollider = true;
        } else if (collider->contains("sphere")) {
            float radius = 0;
            // The lower bound keeps the radius above 0, since a sphereRadius greater than 0 is
            // what marks a node as having a sphere collider.
            if (!f.Float(*collider, at, "sphere", radius, 0.001f, 1000.0f)) return false;
            out.sphereRadius = radius;
        } else {
            return f.Fail(at, "needs box or sphere");
        }
    }
    if (auto children = j.find("children"); children != j.end()) {
        if (!children->is_array()) return f.Fail(path + ".children", "expected an array");
        // Sized once before the loop, so each child is read in place and the reference handed to
        // the recursive call stays valid.
        out.children.resize(children->size());
        for (size_t i = 0; i < children->size(); ++i)
            if (!ReadModelNode(f, (*children)[i], path + ".children[" + std::to_string(i) + "]", out.children[i],
                               depth + 1))
                return false;
    }
    return true;
}

// Counts the node itself as well as everything below it: a root without the role over four wing
// nodes gives 0 + 4 = 4.
int CountRole(const ModelNode& node, const std::string& role) {
    int count = node.role == role ? 1 : 0;
    for (const auto& child : node.children) count += CountRole(child, role);
    return count;
}

// Serves the menu camera, which has a fixed pose. The battle camera follows its anchor, so
// ReadCameras reads its values separately.
bool ReadShot(ContentFile& f, const Json& j, const std::string& path, CameraShotDef& out) {
    return f.Vec<3>(j, path, "position", out.position) && f.Vec<3>(j, path, "lookAt", out.lookAt) &&
           f.Float(j, path, "fieldOfView", out.fieldOfViewDeg, 1.0f, 170.0f);
}

// Reads battle.json part by part into `battle`; each part stops at the first
// fault, which `f` names.
class BattleContentReader {
public:
    // `battle` is a reference to the caller's struct, not a copy, so that struct must outlive the
    // reader.
    BattleContentReader(GameContent& content, BattleContent& out) : f(content, "battle.json"), battle(out) {}

    // The && chain sets both the order and the early stop. `error` is written on failure and left
    // as it was on success.
    bool Read(std::string& error) {
        const bool ok = f.Open(root) && ReadModels() && ReadPlayer() && ReadShells() && ReadEnemies() &&
                        ReadSpawnPoints() && ReadClouds() && ReadCameras() && ReadScenery();
        if (!ok) error = f.error;
        return ok;
    }

private:
    // Gives a meaningful result once ReadModels has run. It also guards the later
    // battle.models[...] lookups, which would quietly insert an empty model for an unknown name.
    bool NeedModel(const std::string& name, const std::string& field) {
        if (battle.models.count(name)) return true;
        return f.Fail(field, "names no model: " + name);
    }

    // Models first: the rest names them.
    bool ReadModels();
    bool ReadPlayer();
    bool ReadShells();
    bool ReadEnemies();
    bool ReadSpawnPoints();
    bool ReadClouds();
    bool ReadCameras();
    bool ReadScenery();

    // Shared by the part readers: whichever one fails leaves its message in f.error, where Read
    // picks it up.
    ContentFile f;
    BattleContent& battle;
    // The part readers hold pointers into this document while they work, so it must not be changed
    // or reopened once Read has opened it.
    Json root;
};

bool BattleContentReader::ReadModels() {
    const Json* models = f.Member(root, "", "models");
    if (!models) return false;
    if (!models->is_object()) return f.Fail("models", "expected an object");
    // The object's keys are the model names that the player, the enemies and the aircraft table
    // refer to.
    for (auto it = models->begin(); it != models->end(); ++it) {
        ModelNode model;
        if (!ReadModelNode(f, it.value(), "models." + it.key(), model, 0)) return false;
        // A model enters the map after its whole tree has been read, so no half-read tree can be
        // found by name.
        battle.models[it.key()] = std::move(model);
    }
    return true;
}

bool BattleContentReader::ReadPlayer() {
    const Json* player = f.Member(root, "", "player");
    if (!player) return false;
    PlayerDef& p = battle.player;
    bool ok = f.String(*player, "player", "model", p.model, false) && NeedModel(p.model, "player.model") &&
              f.Float(*player, "player", "shootDelaySec", p.shootDelaySec, 0.01f, 10.0f) &&
              f.Float(*player, "player", "startHP", p.startHP, 1.0f, 1e6f) &&
              f.Float(*player, "player", "sense", p.sense, 0.01f, 100.0f) &&
              f.Float(*player, "player", "reloadSec", p.reloadSec, 0.1f, 60.0f) &&
              f.String(*player, "player", "shootSound", p.shootSound, false) &&
              f.String(*player, "player", "reloadStartSound", p.reloadStartSound, false) &&
              f.String(*player, "player", "reloadEndSound", p.reloadEndSound, false) &&
              f.String(*player, "player", "dropSound", p.dropSound, false) &&
              f.String(*player, "player", "muzzleFlash", p.muzzleFlash, false) &&
              f.String(*player, "player", "ammoEffect", p.ammoEffect, false) &&
              f.String(*player, "player", "ammoTexture", p.ammoTexture, false) &&
              f.String(*player, "player", "bodyTexture", p.bodyTexture, false);
    if (!ok) return false;
    // The name has passed NeedModel above, so operator[] finds an entry here and does not create
    // one.
    const ModelNode& playerModel = battle.models[p.model];
    // The scene needs one clear node for each of these roles, so none and two are both refused.
    // The other player roles are not counted here.
    for (const char* role : {"gun", "weaponTr", "weaponMo", "shootPos", "cameraAnchor"})
        if (CountRole(playerModel, role) != 1)
            return f.Fail("models." + p.model, std::string("needs one node of role ") + role);
    return true;
}

bool BattleContentReader::ReadShells() {
    const Json* shells = f.Member(root, "", "shells");
    if (!shells) return false;
    float prewarmPlayer = 0;
    float prewarmEnemy = 0;
    bool ok = f.Float(*shells, "shells", "playerPrewarm", prewarmPlayer, 1, 2000) &&
              f.Float(*shells, "shells", "enemyPrewarm", prewarmEnemy, 1, 2000) &&
              f.String(*shells, "shells", "playerImpactSound", battle.playerImpactSound, false) &&
              f.String(*shells, "shells", "enemyImpactSound", battle.enemyImpactSound, false);
    if (!ok) return false;
    // The counts are read as floats and the cast drops the fraction: 40.9 becomes 40. The lower
    // bound of 1 ensures at least one shell after the cast.
    battle.playerShellPrewarm = static_cast<int>(prewarmPlayer);
    battle.enemyShellPrewarm = static_cast<int>(prewarmEnemy);
    return true;
}

bool BattleContentReader::ReadEnemies() {
    // Lives outside the callback so that a pool number is remembered from one entry to the next.
    std::set<int> pools;
    bool ok = LoadListFrom(f, root, "enemies", 1, [&](const Json& e, const std::string& path, size_t) {
        EnemyTemplate t;
        std::string kind;
        float prewarm = 0;
        bool read = f.Int(e, path, "pool", t.pool, 100, 109) && f.String(e, path, "kind", kind, false) &&
                    f.String(e, path, "model", t.model, false) && NeedModel(t.model, path + ".model") &&
                    f.Float(e, path, "prewarm", prewarm, 1, 100) && f.Float(e, path, "maxHP", t.maxHP, 1, 1e6f) &&
                    f.Float(e, path, "speed", t.speed, 0.1f, 1000) && f.Float(e, path, "dmg", t.dmg, 0, 1e4f) &&
                    f.Float(e, path, "armor", t.armor, 0, 1e4f) &&
                    f.Float(e, path, "shootDelay", t.shootDelay, 0.05f, 60) &&
                    f.Float(e, path, "shootDistance", t.shootDistance, 1, 1e4f);
        if (!read) return false;
        // Tested here because `kind` is read as plain text; past this point anything that is not
        // "bomber" is a fighter.
        if (kind != "fighter" && kind != "bomber") return f.Fail(path + ".kind", "must be fighter or bomber");
        t.bomber = kind == "bomber";
        t.prewarm = static_cast<int>(prewarm);
        // insert reports false in `second` when the number is already in the set, which is how a
        // repeated pool is noticed.
        if (!pools.insert(t.pool).second)
            return f.Fail(path + ".pool", "pool " + std::to_string(t.pool) + " is given twice");
        const ModelNode& model = battle.models[t.model];
        // The wing pieces are told apart by their order, left, left, right, right, so any other
        // number would leave that order without meaning.
        if (CountRole(model, "wing") != 4) return f.Fail(path + ".model", "needs four nodes of role wing");
        if (CountRole(model, "shootPoint") != 1) return f.Fail(path + ".model", "needs one node of role shootPoint");
        battle.enemies.push_back(t);
        return true;
    });
    if (!ok) return false;
    // With the range check and the duplicate check above, this makes the pools complete: a file
    // that gives 100 to 108 fails with pool 109 named.
    for (int pool = 100; pool <= 109; ++pool)
        if (!pools.count(pool)) return f.Fail("enemies", "pool " + std::to_string(pool) + " has no template");
    return true;
}

bool BattleContentReader::ReadSpawnPoints() {
    return LoadListFrom(f, root, "spawnPoints", 1, [&](const Json& s, const std::string& path, size_t) {
        SpawnPointDef point;
        const Json* waypoints = nullptr;
        bool read = f.String(s, path, "name", point.name, false) &&
                    f.Bool(s, path, "perpendikula", point.perpendikula) &&
                    f.Float(s, path, "pathDurationSec", point.pathDurationSec, 0.1f, 1e5f) &&
                    f.Array(s, path, "path", waypoints);
        if (!read) return false;
        // A path needs a start and somewhere to go; the first waypoint is also where the spawn
        // point stands.
        if (waypoints->size() < 2) return f.Fail(path + ".path", "needs at least two waypoints");
        for (size_t i = 0; i < waypoints->size(); ++i) {
            const Json& w = (*waypoints)[i];
            const std::string at = path + ".path[" + std::to_string(i) + "]";
            // The order of the tests matters: the array type and the size are settled before w[0]
            // to w[2] are touched.
            if (!w.is_array() || w.size() != 3 || !w[0].is_number() || !w[1].is_number() || !w[2].is_number())
                return f.Fail(at, "expected 3 numbers");
            point.path.emplace_back(w[0].get<float>(), w[1].get<float>(), w[2].get<float>());
        }
        battle.spawnPoints.push_back(std::move(point));
        return true;
    });
}

bool BattleContentReader::ReadClouds() {
    const Json* clouds = f.Member(root, "", "clouds");
    if (!clouds) return false;
    CloudsDef& c = battle.clouds;
    float count = 0;
    bool ok = f.Float(*clouds, "clouds", "count", count, 0, 500) &&
              f.Float(*clouds, "clouds", "speed", c.speed, 0, 1000) &&
              f.Float(*clouds, "clouds", "intensity", c.intensity, 0, 1) &&
              f.Float(*clouds, "clouds", "maxDistance", c.maxDistance, 1, 1e5f) &&
              f.Float(*clouds, "clouds", "sideDistance", c.sideDistance, 0, 1e5f) &&
              f.Float(*clouds, "clouds", "upDistance", c.upDistance, 0, 1e5f) &&
              f.String(*clouds, "clouds", "mesh", c.mesh, false) &&
              f.String(*clouds, "clouds", "material", c.material, false);
    if (!ok) return false;
    // Zero is allowed and gives a sky without clouds. A fraction is dropped, so 24.7 becomes 24.
    c.count = static_cast<int>(count);
    return true;
}

bool BattleContentReader::ReadCameras() {
    const Json* cameras = f.Member(root, "", "cameras");
    if (!cameras) return false;
    const Json* menu = f.Member(*cameras, "cameras", "menu");
    // Looked up only when `menu` was found; the return below tests both pointers before either is
    // dereferenced.
    const Json* battleShot = menu ? f.Member(*cameras, "cameras", "battle") : nullptr;
    return menu && battleShot && ReadShot(f, *menu, "cameras.menu", battle.menuCamera) &&
           f.Vec<3>(*menu, "cameras.menu", "orbitPivot", battle.menuOrbitPivot) &&
           f.Float(*battleShot, "cameras.battle", "fieldOfView", battle.battleFieldOfViewDeg, 1, 170) &&
           f.Float(*battleShot, "cameras.battle", "followSpeed", battle.battleFollowSpeed, 0.1f, 1e5f) &&
           f.Float(*battleShot, "cameras.battle", "followRotation", battle.battleFollowRotation, 0.1f, 1e3f) &&
           f.Float(*cameras, "cameras", "blendSec", battle.cameraBlendSec, 0, 30);
}

bool BattleContentReader::ReadScenery() {
    const Json* scenery = f.Member(root, "", "scenery");
    // A missing scenery object leaves `sea` null as well, so the single test below covers both
    // lookups.
    const Json* sea = scenery ? f.Member(*scenery, "scenery", "sea") : nullptr;
    if (!sea) return false;
    // The name is fixed here and not taken from the file, unlike those of the model nodes.
    battle.sea.name = "sea";
    bool ok = f.Vec<3>(*sea, "scenery.sea", "position", battle.sea.position) &&
              f.Vec<3>(*sea, "scenery.sea", "scale", battle.sea.scale) &&
              f.String(*sea, "scenery.sea", "mesh", battle.sea.mesh, false) &&
              f.String(*sea, "scenery.sea", "texture", battle.sea.texture, false);
    // The colour is optional, takes exactly three numbers and gets an alpha of 1, whereas a model
    // node's colour may carry its own alpha.
    if (ok && sea->contains("color")) {
        glm::vec3 colour(1.0f);
        ok = f.Vec<3>(*sea, "scenery.sea", "color", colour);
        battle.sea.color = glm::vec4(colour, 1.0f);
    }
    return ok;
}

}  // namespace

bool LoadBattleContent(GameContent& content, BattleContent& battle, std::string& error) {
    // The reader is a temporary that lives for this one call. The parsed document goes with it,
    // and `battle` keeps its own copies of the values.
    return BattleContentReader(content, battle).Read(error);
}

}  // namespace sky
