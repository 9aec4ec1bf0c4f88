/*
 * Builds the battle's part of the scene tree from the game content, in an order set by what needs
 * what: the player's aircraft needs the battle shot, and the marker pools need the canvas node.
 * BuildModelNode turns a model definition into nodes and files them by role and tag, and the enemy
 * and player builders take their guns, wings and smoke from those lists instead of searching the
 * tree. Enemies, shells and effects are made by factories handed to the pools. Several factories
 * keep references into the content, so it must outlive the pools.
 */
#include "scene/battle_builder.h"

#include "battle/aircraft_body_selector.h"
#include "battle/battle_layers.h"
#include "battle/bomber.h"
#include "battle/dmg_controller.h"
#include "battle/enemy.h"
#include "battle/enemy_module.h"
#include "battle/enemy_shell.h"
#include "battle/fly_camera_follow.h"
#include "battle/fly_game_controller.h"
#include "battle/gun_shell.h"
#include "battle/gyro_mover.h"
#include "battle/hp_gui.h"
#include "battle/markers_palette.h"
#include "battle/player_fly_controller.h"
#include "battle/point_controller.h"
#include "battle/wint_back_move.h"
#include "battle/world_canvas_controller.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/effects.h"
#include "platform/path_animation.h"
#include "platform/physics.h"
#include "platform/pool.h"
#include "platform/random.h"
#include "platform/render_data.h"
#include "platform/ui.h"
#include "platform/virtual_camera.h"
#include "shell/fly_gui.h"

namespace sky {
namespace {

// These prewarm counts cover the effects and markers; enemies and shells take theirs from the
// battle content.
constexpr int kImpactPrewarm = 12;
constexpr int kFirePrewarm = 4;
constexpr int kHpLinePrewarm = 16;
constexpr int kRepairIconPrewarm = 2;
constexpr float kPlayerShellRadius = 0.15f;
constexpr float kImpactLifeSec = 0.6f;

const char* const kEnemyClips[] = {"Idle",      "Death_Engine", "Death_LeftWing", "Death_RightWing",
                                   "GoOutLeft", "GoOutRight"};
const char* const kPlayerClips[] = {"Player_Reset", "Player_Idle_1", "Player_Death"};

// A name the library lacks is skipped without an error, so the clip list can be shorter than the
// names given and a clip's place in it need not match its place in the name table.
void AddClips(Animation& animation, const AnimationLibrary& library, std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (const AnimationClip* clip = library.Find(name)) animation.clips.push_back(clip);
}

// Builds one node, then its children, depth first. The role and tag lists therefore hold a parent
// before its children and siblings in the order of the definition, which decides what First
// returns when several nodes share a role.
Node& BuildModelNode(Node& parent, const ModelNode& def, int colliderLayer, BuiltModel& built) {
    Node& node = parent.CreateChild(def.name);
    node.localPosition = def.position;
    node.SetLocalEulerAngles(def.euler);
    node.localScale = def.scale;
    if (!def.tag.empty()) node.tag = def.tag;
    if (!def.mesh.empty()) {
        auto& renderer = node.AddComponent<MeshRenderer>();
        renderer.mesh = def.mesh;
        renderer.material.color = def.color;
        renderer.material.mainTexture = def.texture;
    }
    if (def.hasBoxCollider || def.sphereRadius > 0.0f) {
        // A layer named by the definition wins over the caller's. A node without a collider is not
        // touched here and keeps the layer it was created with.
        node.layer = def.layer == "player" ? kLayerPlayer : def.layer == "enemy" ? kLayerEnemy : colliderLayer;
        // A definition with both shapes gets the box only; the sphere radius is then ignored.
        if (def.hasBoxCollider) {
            node.AddComponent<BoxCollider>().size = def.boxSize;
        } else {
            node.AddComponent<SphereCollider>().radius = def.sphereRadius;
        }
    }
    if (!def.role.empty()) built.roles[def.role].push_back(&node);
    if (!def.tag.empty()) built.tagged.push_back(&node);
    // The children receive the caller's layer, not the one chosen above, so a "player" or "enemy"
    // override applies to its own node and is not inherited.
    for (const ModelNode& child : def.children) BuildModelNode(node, child, colliderLayer, built);
    return node;
}

// ---------------------------------------------------------------- enemies

std::unique_ptr<Node> MakeEnemy(const EnemyTemplate& t, const GameContent& content) {
    auto root = std::make_unique<Node>(std::string(t.bomber ? "bomber_" : "fighter_") + std::to_string(t.pool));
    Enemy& enemy = t.bomber ? static_cast<Enemy&>(root->AddComponent<Bomber>()) : root->AddComponent<Enemy>();
    enemy.id = t.pool;
    enemy.maxHP = t.maxHP;
    enemy.hp = t.maxHP;
    enemy.speed = t.speed;
    enemy.dmg = t.dmg;
    enemy.armor = t.armor;
    enemy.shootDelay = t.shootDelay;
    enemy.shootDistance = t.shootDistance;
    auto& animation = root->AddComponent<Animation>();
    AddClips(animation, content.animations,
             {kEnemyClips[0], kEnemyClips[1], kEnemyClips[2], kEnemyClips[3], kEnemyClips[4], kEnemyClips[5]});
    enemy.myAnim = &animation;

    BuiltModel built;
    // The model name must exist in the content, since at() throws for an unknown one.
    built.root = &BuildModelNode(*root, content.battle.models.at(t.model), kLayerEnemy, built);
    for (Node* part : built.tagged) {
        // rfind limited to position 0 can match only at the start, so this is a prefix test; a
        // part with any other tag gets no module.
        if (part->tag.rfind("Aero_", 0) != 0) continue;
        auto& module = part->AddComponent<Enemy_Module>();
        module.myBase = &enemy;
        // Null when the tagged part was defined without a box or a sphere.
        module.myCol = part->GetComponent<Collider>();
    }
    for (Node* piece : built.roles["wing"]) {
        // The body a break gives the piece is there from the start, switched
        // off, so breaking a wing allocates nothing.
        auto& body = piece->AddComponent<Rigidbody>();
        body.mass = 1.0f;
        body.angularDrag = 0.05f;
        body.SetEnabled(false);
        // Set for every wing piece, because BuildModelNode assigns a layer only to nodes with a
        // collider and may have used the definition's own.
        piece->layer = kLayerEnemy;
        enemy.wingsParts.push_back(piece);
    }
    // Looking up a role the model does not have yields an empty list, so a model without
    // propellers or smoke needs no special case.
    enemy.wintModels = built.roles["propellerModel"];
    enemy.wintSprites = built.roles["propellerDisc"];
    for (Node* smoke : built.roles["smoke"]) {
        auto& effect = smoke->AddComponent<ParticleEffect>();
        effect.effect = "engine_smoke";
        effect.looping = true;
        effect.playOnEnable = true;
        // Hidden from the start; as the effect plays on enable, activating the node is all it
        // takes to make the engine smoke.
        smoke->SetActive(false);
        enemy.engineSmokes.push_back(smoke);
    }
    enemy.mark = built.First("mark");
    enemy.shootPoint = built.First("shootPoint");
    // The muzzle flash is optional: without that role gunFX is left as the component initialised
    // it.
    if (Node* muzzle = built.First("muzzleFlash")) {
        auto& flash = muzzle->AddComponent<ParticleEffect>();
        flash.effect = "enemy_muzzle_flash";
        flash.durationSec = 0.12f;
        enemy.gunFX = &flash;
    }
    return root;
}

// ---------------------------------------------------------------- shells and effects

std::unique_ptr<Node> MakePlayerShell(const BattleContent& battle) {
    // The player's shell is a physics object: a small sphere with a light body, free of gravity so
    // that it is not pulled off its line.
    auto shell = std::make_unique<Node>("playerShell");
    shell->layer = kLayerPlayerShell;
    shell->AddComponent<SphereCollider>().radius = kPlayerShellRadius;
    auto& body = shell->AddComponent<Rigidbody>();
    body.useGravity = false;
    body.mass = 0.05f;
    // A small, fast body could pass through a thin collider between two physics steps; continuous
    // detection tests the path it covers.
    body.collisionDetection = CollisionDetection::Continuous;
    auto& trail = shell->AddComponent<TrailEffect>();
    trail.timeSec = 0.06f;
    auto& renderer = shell->AddComponent<MeshRenderer>();
    renderer.mesh = "tracer";
    renderer.material.color = glm::vec4(1.0f, 0.85f, 0.4f, 1.0f);
    auto& gunShell = shell->AddComponent<GunShell>();
    gunShell.myRB = &body;
    gunShell.myTR = &trail;
    gunShell.myAudio = battle.playerImpactSound;
    return shell;
}

std::unique_ptr<Node> MakeEnemyShell(const BattleContent& battle) {
    auto shell = std::make_unique<Node>("enemyShell");
    auto& trail = shell->AddComponent<TrailEffect>();
    trail.timeSec = 0.1f;
    auto& renderer = shell->AddComponent<MeshRenderer>();
    renderer.mesh = "tracer";
    renderer.material.color = glm::vec4(1.0f, 0.35f, 0.25f, 1.0f);
    // Unlike the player's shell, this one gets neither a collider nor a rigid body here; its
    // behaviour rests on ShellMover and Enemy_Shell.
    shell->AddComponent<ShellMover>();
    auto& enemyShell = shell->AddComponent<Enemy_Shell>();
    enemyShell.myTR = &trail;
    enemyShell.myAudio = battle.enemyImpactSound;
    return shell;
}

// Returns a factory for one kind of pooled effect. The name is captured as a pointer, not copied,
// so it must outlive the factory; the callers pass string literals. The pool id is stored in each
// instance and must equal the id the factory is registered under.
Pools::Factory EffectFactory(int pool, const char* effectName, float lifeSec, bool looping) {
    return [pool, effectName, lifeSec, looping] {
        auto node = std::make_unique<Node>(effectName);
        auto& effect = node->AddComponent<ParticleEffect>();
        effect.effect = effectName;
        effect.looping = looping;
        effect.durationSec = lifeSec;
        effect.playOnEnable = true;
        auto& pooled = node->AddComponent<PooledEffect>();
        pooled.poolId = pool;
        // A looping effect gets a pooled life of 0 whatever was passed, while an impact keeps its
        // 0.6 seconds.
        pooled.lifeSec = looping ? 0.0f : lifeSec;
        return node;
    };
}

std::unique_ptr<Node> MakeHpLine() {
    // A world-space widget over an enemy: sizes in world units.
    auto line = std::make_unique<Node>("hpLine");
    line->AddComponent<RectTransform>().sizeDelta = {6.0f, 1.4f};
    auto& hp = line->AddComponent<HpGUI>();
    Node& frame = line->CreateChild("ramkaImg");
    frame.AddComponent<RectTransform>().sizeDelta = {6.0f, 0.7f};
    hp.ramkaImg = &frame.AddComponent<Image>();
    Node& bar = line->CreateChild("hpImg");
    // Slightly smaller than the frame: 5.8 by 0.5 inside 6.0 by 0.7 leaves a rim of 0.1 on each
    // side.
    bar.AddComponent<RectTransform>().sizeDelta = {5.8f, 0.5f};
    auto& hpBar = bar.AddComponent<Slider>();
    // The lost part of the bar shows dark, inside the frame.
    Node& back = bar.CreateChild("back");
    back.AddComponent<RectTransform>().Stretch();
    hp.hpLostImg = &back.AddComponent<Image>();
    Node& fill = bar.CreateChild("fill");
    // Anchors at the opposite corners with no extra size make the fill cover the bar exactly,
    // whatever size the bar has.
    auto& fillRect = fill.AddComponent<RectTransform>();
    fillRect.anchorMin = glm::vec2(0.0f);
    fillRect.anchorMax = glm::vec2(1.0f);
    fillRect.sizeDelta = glm::vec2(0.0f);
    hp.hpFillImg = &fill.AddComponent<Image>();
    // Until the line is first enabled and takes the canvas's palette.
    hp.ApplyColors(kStandardMarkers);
    hpBar.fillRect = &fillRect;
    hp.hpImg = &hpBar;
    Node& distance = line->CreateChild("distTxt");
    auto& rect = distance.AddComponent<RectTransform>();
    rect.sizeDelta = {6.0f, 0.8f};
    // With centred pivots the text spans 0.5 to 1.3 above the middle of the line, clear of the
    // frame, whose top is at 0.35.
    distance.localPosition = {0.0f, 0.9f, 0.0f};
    auto& label = distance.AddComponent<Label>();
    label.fontSize = 0.7f;
    hp.distTxt = &label;
    return line;
}

std::unique_ptr<Node> MakeRepairIcon() {
    // The name comes from the canvas's own constant, so the icon and the controller cannot drift
    // apart.
    auto icon = std::make_unique<Node>(WorldCanvas_Controller::kRepairIconName);
    icon->AddComponent<RectTransform>().sizeDelta = {1.5f, 1.5f};
    auto& image = icon->AddComponent<Image>();
    image.type = Image::Type::Filled;
    image.color = kStandardMarkers.repair;  // the canvas recolours it when taken
    return icon;
}

// ---------------------------------------------------------------- the player's aircraft

// The body of an aircraft model: the renderers of its painted ("skin"),
// spinning ("wint") and other outer ("hull") parts.
std::vector<MeshRenderer*> BodyOf(BuiltModel& built) {
    // A node has one role, so no renderer is listed twice; a part with a role but no mesh has no
    // renderer and is left out.
    std::vector<MeshRenderer*> body;
    for (const char* role : {"skin", "wint", "hull"})
        for (Node* part : built.roles[role])
            if (auto* renderer = part->GetComponent<MeshRenderer>()) body.push_back(renderer);
    return body;
}

// The skin and the spinning parts of one built body join the player's.
void WearBody(BuiltModel& built, const PlayerDef& def, PlayerFly_Controller& player) {
    // Appends to the player's lists, so after several bodies they cover the parts of all of them,
    // hidden ones included. Skin parts count only if they have a renderer, and their texture is
    // replaced by the player's; spinning parts are taken as nodes, with or without one.
    for (Node* part : built.roles["skin"])
        if (auto* renderer = part->GetComponent<MeshRenderer>()) {
            renderer->material.mainTexture = def.bodyTexture;
            player.rends.push_back(renderer);
        }
    for (Node* part : built.roles["wint"]) player.wints.push_back(part);
}

// One body per aircraft of the hangar: the battle's player model is the
// first aircraft's (and any aircraft's that names no other); the others
// are body-only models built beside it around the same turret.
void BuildAircraftBodies(Node& aircraft, const GameContent& content, BuiltModel& playerBuilt,
                         PlayerFly_Controller& player) {
    // Fills bodies and roots in step, one entry per aircraft in the content's order, so one index
    // serves both. A null root marks an entry that uses the player's own model and has no separate
    // node to switch.
    const BattleContent& battle = content.battle;
    const PlayerDef& def = battle.player;
    auto& selector = aircraft.AddComponent<AircraftBody_Selector>();
    for (const Aerocraft_Base& aero : content.aircraft) {
        auto model = battle.models.find(aero.model.empty() ? def.model : aero.model);
        // An empty model name was replaced by the player's just above, and a name the content
        // lacks ends here as well, so both fall back to the player's model. Two aircraft naming
        // the same other model each get their own copy.
        if (model == battle.models.end() || model->first == def.model) {
            selector.bodies.push_back(BodyOf(playerBuilt));
            selector.roots.push_back(nullptr);
            continue;
        }
        BuiltModel built;
        built.root = &BuildModelNode(aircraft, model->second, kLayerPlayer, built);
        built.root->SetActive(false);  // until it is selected
        WearBody(built, def, player);
        selector.bodies.push_back(BodyOf(built));
        selector.roots.push_back(built.root);
    }
    // With no aircraft in the content the selector still gets one entry, the player's own body.
    if (selector.bodies.empty()) {
        selector.bodies.push_back(BodyOf(playerBuilt));
        selector.roots.push_back(nullptr);
    }
}

// Assembles the aircraft on an existing node and wires the controller to it. Parts found with
// First may be null; those used in this function are tested before use, while gun, weaponTr and
// weaponMo are passed on as found.
void BuildPlayer(Node& aircraft, const GameContent& content, PlayerFly_Controller& player, VirtualCamera& battleShot) {
    const BattleContent& battle = content.battle;
    const PlayerDef& def = battle.player;
    BuiltModel built;
    built.root = &BuildModelNode(aircraft, battle.models.at(def.model), kLayerPlayer, built);
    // Impact effects attach to the aircraft and to the parts they strike.
    aircraft.ReserveChildren(32);
    for (Node* part : built.tagged) part->ReserveChildren(32);
    player.gun = built.First("gun");
    player.weaponTr = built.First("weaponTr");
    player.weaponMo = built.First("weaponMo");
    player.shootPos = built.First("shootPos");
    // Done before the other bodies are built, so the player's own parts come first in its lists.
    WearBody(built, def, player);
    BuildAircraftBodies(aircraft, content, built, player);
    if (Node* ammo = built.First("ammo")) {
        player.ammoRenderer = ammo->GetComponent<MeshRenderer>();
        // The ammo part may lack a mesh and so a renderer; the eject effect is added either way.
        if (player.ammoRenderer) player.ammoRenderer->material.mainTexture = def.ammoTexture;
        auto& eject = ammo->AddComponent<ParticleEffect>();
        eject.effect = def.ammoEffect;
        eject.durationSec = 0.2f;
        player.myAmmoFx = &eject;
    }
    if (player.shootPos) {
        auto& flash = player.shootPos->AddComponent<ParticleEffect>();
        flash.effect = def.muzzleFlash;
        flash.durationSec = 0.08f;
        player.myFX = &flash;
    }
    // The pilot and canopy seen from outside; hidden in battle, where the
    // camera sits at the turret.
    Node& exterior = built.root->CreateChild("playerModel");
    Node& pilot = exterior.CreateChild("pilot");
    pilot.localPosition = {0.0f, 1.4f, 5.6f};
    pilot.localScale = {0.8f, 0.9f, 0.8f};
    auto& pilotMesh = pilot.AddComponent<MeshRenderer>();
    pilotMesh.mesh = "sphere";
    pilotMesh.material.color = glm::vec4(0.35f, 0.25f, 0.18f, 1.0f);
    Node& canopy = exterior.CreateChild("canopy");
    canopy.localPosition = {0.0f, 1.5f, 5.6f};
    canopy.localScale = {1.6f, 0.9f, 2.6f};
    auto& canopyMesh = canopy.AddComponent<MeshRenderer>();
    canopyMesh.mesh = "sphere";
    canopyMesh.material.color = glm::vec4(0.6f, 0.78f, 0.9f, 0.5f);
    // The player is given the parent of pilot and canopy, so switching one node hides or shows
    // both.
    player.playerModel = &exterior;

    auto& hum = aircraft.AddComponent<AudioSource>();
    hum.clip = "engine_hum";
    hum.loop = true;
    hum.volume = 0.35f;
    hum.playOnEnable = true;

    // Loops like the hum, but is not set to play on enable here; the player receives the pointer
    // to control it.
    auto& sound = aircraft.AddComponent<AudioSource>();
    sound.clip = def.shootSound;
    sound.loop = true;
    player.shootSound = &sound;
    // Two sources on one node, each with its own clip, so neither sound has to replace the
    // other's.
    Node& reloadNode = aircraft.CreateChild("reloadSounds");
    auto& reloadStart = reloadNode.AddComponent<AudioSource>();
    reloadStart.clip = def.reloadStartSound;
    auto& reloadEnd = reloadNode.AddComponent<AudioSource>();
    reloadEnd.clip = def.reloadEndSound;
    player.reload0 = &reloadStart;
    player.reload1 = &reloadEnd;
    player.dropingSound = def.dropSound;

    player.myCam = &battleShot;
    player.sense = def.sense;
    player.shootDelay = def.shootDelaySec;
    player.maxHP = def.startHP;
    // Starts at full health, the same value as the maximum.
    player.hp = def.startHP;
    player.reloadSpeed = def.reloadSec;
    auto& animation = aircraft.AddComponent<Animation>();
    AddClips(animation, content.animations, {kPlayerClips[0], kPlayerClips[1], kPlayerClips[2]});
    player.myAnim = &animation;

    // The battle shot rides the turret: it follows the anchor behind the gun.
    if (Node* anchor = built.First("cameraAnchor")) {
        auto& follow = battleShot.node().AddComponent<FlyCamera_Follow>();
        follow.targetPos = anchor;
        follow.movSpeed = battle.battleFollowSpeed;
        follow.rotSpeed = battle.battleFollowRotation;
        // Placed at the anchor at once, so the follow does not begin with a long glide from where
        // the shot was created.
        battleShot.node().SetPosition(anchor->Position());
        battleShot.node().SetRotation(anchor->Rotation());
    }
}

// ---------------------------------------------------------------- spawn points, clouds, sea

void BuildSpawnPoints(Node& root, const BattleContent& battle, FlyGame_Controller& controller) {
    // Each definition becomes a point that travels a closed path. A path needs at least one
    // waypoint, because front() of an empty one is undefined.
    for (const SpawnPointDef& def : battle.spawnPoints) {
        Node& point = root.CreateChild(def.name);
        point.ReserveChildren(8);  // the enemies that ride it, one after another
        // The waypoints are world positions while this is a local one; the two agree as long as
        // the parent nodes stay at the origin.
        point.localPosition = def.path.front();
        auto& spawn = point.AddComponent<Point_Controller>();
        spawn.perpendikula = def.perpendikula;
        auto& path = point.AddComponent<PathAnimation>();
        path.waypoints = def.path;
        path.space = PathAnimation::Space::World;
        path.closed = true;
        path.durationSec = def.pathDurationSec;
        path.loops = -1;
        path.orientToPath = true;
        path.autoPlay = true;
        // The point holds still until an enemy sets its playback factor.
        path.timeScale = 0.0f;
        controller.points.push_back(&spawn);
    }
}

// Scatters the clouds at random around the origin and passes the limits and speed to the
// controller, which receives hidden clouds too.
void BuildClouds(Node& root, const BattleContent& battle, FlyGame_Controller& controller, World& world) {
    const CloudsDef& def = battle.clouds;
    controller.cloudSpeed = def.speed;
    controller.cloudyIntens = def.intensity;
    controller.maxDistance = def.maxDistance;
    controller.sideDistance = def.sideDistance;
    controller.upDistance = def.upDistance;
    RandomGenerator& random = world.random();
    for (int i = 0; i < def.count; ++i) {
        Node& cloud = root.CreateChild("cloud" + std::to_string(i));
        // The offset of 10 keeps the middle free: with a side distance of 50 a cloud stands 10 to
        // 60 to the left or right.
        const float side = random.Range(0.0f, def.sideDistance) + 10.0f;
        // Braces evaluate their elements from left to right, so the draws happen in a fixed order;
        // adding or moving one changes the later results for the same seed.
        cloud.localPosition = {random.Value() >= 0.5f ? -side : side, random.Range(-def.upDistance, def.upDistance),
                               random.Range(-def.maxDistance, def.maxDistance)};
        cloud.localScale = {static_cast<float>(random.Range(30, 50)), static_cast<float>(random.Range(15, 30)), 1.0f};
        auto& renderer = cloud.AddComponent<MeshRenderer>();
        renderer.mesh = def.mesh;
        renderer.material.name = def.material;
        renderer.material.color = glm::vec4(1.0f, 1.0f, 1.0f, 0.85f);
        // Intensity is the chance of each cloud being visible: at 0.3 about three in ten are
        // shown, and the rest stay in the list inactive.
        cloud.SetActive(random.Value() < def.intensity);
        controller.clouds.push_back(&cloud);
    }
}

// The sea is a mesh alone, with no collider added.
void BuildSea(Node& root, const BattleContent& battle) {
    Node& sea = root.CreateChild("sea");
    sea.localPosition = battle.sea.position;
    sea.localScale = battle.sea.scale;
    auto& renderer = sea.AddComponent<MeshRenderer>();
    renderer.mesh = battle.sea.mesh;
    renderer.material.mainTexture = battle.sea.texture;
    renderer.material.color = battle.sea.color;
    sea.AddComponent<WintBackMove>();
}

}  // namespace

// Gives null both for a role never seen and for one whose list is empty, which a lookup with
// brackets may have created. It does not add the role itself.
Node* BuiltModel::First(const std::string& role) const {
    auto it = roles.find(role);
    return it == roles.end() || it->second.empty() ? nullptr : it->second.front();
}

// Builds a model for use outside the battle's own builders. The result only points at nodes that
// belong to the parent's tree, so it must not be used after they are destroyed.
BuiltModel BuildModel(Node& parent, const ModelNode& model, int colliderLayer) {
    BuiltModel built;
    built.root = &BuildModelNode(parent, model, colliderLayer, built);
    return built;
}

// Run once per world: the main camera and the aircraft node are reused if present, but the brain,
// shots, battle node and pools are added without a check, so a second call would double them.
void BuildBattle(World& world, const GameContent& content, FlyGUI& gui) {
    const BattleContent& battle = content.battle;
    Node& root = world.Root();
    root.ReserveChildren(128);  // enemies that leave their points stand at the root

    // Cameras: the rendering camera follows the live shot.
    Node* cameraNode = root.Find("MainCamera");
    if (!cameraNode) cameraNode = &root.CreateChild("MainCamera");
    auto* camera = cameraNode->GetComponent<Camera>();
    if (!camera) camera = &cameraNode->AddComponent<Camera>();
    auto& brain = cameraNode->AddComponent<CameraBrain>();
    brain.blendSec = battle.cameraBlendSec;
    gui.gameCam = camera;

    Node& menuShot = root.CreateChild("menuCam");
    menuShot.localPosition = battle.menuCamera.position;
    // The look-at point must differ from the position, or there is no direction to turn to.
    menuShot.localRotation = LookRotation(battle.menuCamera.lookAt - battle.menuCamera.position);
    auto& menuCam = menuShot.AddComponent<VirtualCamera>();
    menuCam.fieldOfViewDeg = battle.menuCamera.fieldOfViewDeg;
    Node& pivot = root.CreateChild("menuPivot");
    pivot.localPosition = battle.menuOrbitPivot;
    auto& gyro = menuShot.AddComponent<GyroMover>();
    gyro.cam = &menuShot;
    gyro.pl = &pivot;
    // The rendering camera starts exactly on the menu shot, so the first picture needs no blend.
    cameraNode->localPosition = menuShot.localPosition;
    cameraNode->localRotation = menuShot.localRotation;

    Node& battleShotNode = root.CreateChild("gameCam");
    auto& battleShot = battleShotNode.AddComponent<VirtualCamera>();
    battleShot.fieldOfViewDeg = battle.battleFieldOfViewDeg;
    // Off until a battle needs it, which leaves the menu shot as the enabled one.
    battleShot.SetEnabled(false);

    // The player's aircraft.
    Node* aircraft = root.Find("PlayerAircraft");
    if (!aircraft) aircraft = &root.CreateChild("PlayerAircraft");
    auto* player = aircraft->GetComponent<PlayerFly_Controller>();
    if (!player) player = &aircraft->AddComponent<PlayerFly_Controller>();
    // The battle shot must exist by now, because the player keeps a pointer to it and its follow
    // component is added to it.
    BuildPlayer(*aircraft, content, *player, battleShot);

    // The battle controller and what it spawns into.
    Node& battleRoot = root.CreateChild("Battle");
    auto& controller = battleRoot.AddComponent<FlyGame_Controller>();
    controller.menuCam = &menuCam;
    controller.gameCam = &battleShot;
    controller.mainCamera = camera;
    BuildSpawnPoints(battleRoot.CreateChild("SpawnPoints"), battle, controller);
    BuildClouds(battleRoot.CreateChild("Clouds"), battle, controller, world);
    BuildSea(battleRoot, battle);

    // Created before the pools, since the health lines and repair icons use this node as their
    // container.
    Node& markers = battleRoot.CreateChild("WorldCanvas");
    auto& canvas = markers.AddComponent<WorldCanvas_Controller>();
    canvas.gameCam = camera;

    // Pools.
    Pools& pools = world.pools();
    Node& poolRoot = battleRoot.CreateChild("Pools");
    for (const EnemyTemplate& t : battle.enemies) {
        Node& container = poolRoot.CreateChild("pool" + std::to_string(t.pool));
        // The factory refers to the template inside the content's list, not to a copy, so that
        // list must not change while the pool can still create enemies.
        pools.Register(
            t.pool, container, [&t, &content] { return MakeEnemy(t, content); }, t.prewarm);
    }
    pools.Register(
        GunShell::kPoolId, poolRoot.CreateChild("pool200"), [&battle] { return MakePlayerShell(battle); },
        battle.playerShellPrewarm);
    pools.Register(
        Enemy_Shell::kPoolId, poolRoot.CreateChild("pool201"), [&battle] { return MakeEnemyShell(battle); },
        battle.enemyShellPrewarm);
    pools.Register(300, poolRoot.CreateChild("pool300"), EffectFactory(300, "impact_player", kImpactLifeSec, false),
                   kImpactPrewarm);
    // Fire loops and so has no life of its own: the 0 means that no time limit is set, unlike the
    // impacts around it.
    pools.Register(Enemy::kFirePool, poolRoot.CreateChild("pool301"),
                   EffectFactory(Enemy::kFirePool, "fire", 0.0f, true), kFirePrewarm);
    pools.Register(302, poolRoot.CreateChild("pool302"), EffectFactory(302, "impact_player_top", kImpactLifeSec, false),
                   kImpactPrewarm);
    // Registered under the canvas node rather than the pool root, as these are widgets of the
    // world canvas.
    pools.Register(
        HpGUI::kPoolId, markers, [] { return MakeHpLine(); }, kHpLinePrewarm);
    pools.Register(
        WorldCanvas_Controller::kRepairIconPool, markers, [] { return MakeRepairIcon(); }, kRepairIconPrewarm);
}

}  // namespace sky
