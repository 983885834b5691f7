/*
 * Ties a tactical game's rules, visuals, sound and input together as one game system. CreateWorld
 * makes the rules and visual systems with the controls built on them, LoadConfigs reads the
 * definition files once both systems exist, LoadResources builds a level's combat and hooks it to
 * the rules, and one of the two level starts fills that combat with characters and vehicles. In a
 * frame, PreUpdate moves the camera and drains what the characters queued, then LateUpdate runs
 * tutorial, lighting, dynamics, mouse control, combat and quests in that order. The combat pointer
 * is the shared hinge: it is null outside a level, and most steps test it. Pausing follows two
 * flags, plan mode and the open menu.
 */
#include "game/KvSystem.h"

#include "base/BaseProgress.h"
#include "filesystem/FsFileInput.h"
#include "game/AudioManager.h"
#include "game/CameraCuts.h"
#include "game/Combat.h"
#include "game/Dynamics.h"
#include "game/FogOfWar.h"
#include "game/ItemDescriptionSets.h"
#include "game/Level.h"
#include "game/Network.h"
#include "game/Player.h"
#include "game/PlayerAnimationLibrary.h"
#include "game/PlayerAnimator.h"
#include "game/PlayerFeedback.h"
#include "game/PlayerHighlighter.h"
#include "game/PlayerResources.h"
#include "game/SightCones.h"
#include "game/Vehicle.h"
#include "game/MouseControl.h"
#include "game/Tutorial.h"
#include "game/WorldMarker.h"
#include "game/WorldView.h"
#include "input/CntrlMain.h"
#include "logic/ai/control/AIArmyController.h"
#include "logic/ai/control/PlayerControlSet.h"
#include "scene/ScnList.h"
#include "display/DspView.h"
#include "logic/System.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerControl.h"
#include "logic/tactical/PlayerSquad.h"
#include "logic/tactical/Vehicle.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/World.h"
#include "logic/world/WorldQuestManager.h"
#include "math/MatVolume.h"
#include "physics/PskMain.h"
#include "sound/SndMain.h"
#include "sound/SndObjects.h"
#include "visual/LightScene.h"
#include "visual/VisAssetCache.h"
#include "visual/VisHeightfield.h"
#include "visual/VisStaticEntityScene.h"
#include "visual/world/VisKvSystem.h"
#include "visual/world/VisLevel.h"
#include "visual/world/VisSystem.h"

#include <algorithm>
#include <cmath>

namespace Game::Kv {

// The three setting tables run parallel and are read with the same index, so a new setting needs
// an entry at the same place in each of them and in the enumeration behind SETTING_COUNT.
const char* const CSystem::kSettingNames[SETTING_COUNT] = {
    "shader_quality", "terrain_quality", "texture_quality",  "reflection_quality",
    "sound_volume",   "music_volume",    "speech_volume",    "interface_volume",
};
// Volumes are percentages: the default 95 reaches its sound groups as 0.95.
const int32_t CSystem::kSettingDefaults[SETTING_COUNT] = {1, 1, 1, 2, 95, 50, 100, 65};
// Highest value of each setting; the lowest is 0 for all of them. ApplySettings clamps to this
// range and uses the clamped values as array and level arithmetic input.
const int32_t CSystem::kSettingMaximum[SETTING_COUNT] = {1, 1, 1, 2, 100, 100, 100, 100};

namespace {

constexpr float kStageWeight = 0.05f;
constexpr float kAssetStageWeight = 0.1f;
// Vectors no longer than this are left unscaled instead of being divided by their length.
constexpr float kNearZero = 1.1920929e-7f;
constexpr float kSunExtrusion = 6.0f;
constexpr float kSunBias = 0.05f;
// Seconds per settling step. With kSettleTime it bounds the loop in SettleRagdolls to about 200
// steps.
constexpr float kSettleStep = 0.1f;
// Dead bodies get this long to come to rest when a level starts.
constexpr float kSettleTime = 20.0f;
// What a character dead at the start falls with.
constexpr int32_t kDeadAtStartHitZone = 5;
constexpr int32_t kNoVoice = -1;
// Equipment slots with clothing and the display slot each is shown in.
constexpr std::pair<int32_t, int32_t> kClothingParts[] = {
    {Logic::Kv::CWorldCharacterInventory::SLOT_CAP, 0},   {Logic::Kv::CWorldCharacterInventory::SLOT_GLASSES, 2},
    {Logic::Kv::CWorldCharacterInventory::SLOT_TORSO, 3}, {Logic::Kv::CWorldCharacterInventory::SLOT_VEST, 4},
    {Logic::Kv::CWorldCharacterInventory::SLOT_LEGS, 5},  {Logic::Kv::CWorldCharacterInventory::SLOT_FEET, 6},
};
// Terrain probe: patch textures and texels per cell per quality level.
constexpr int32_t kProbeTexturesPerLevel = 22;
// Both probe values are multiplied by level + 1: level 0 asks for 22 textures and 25 texels per
// cell, level 1 for 44 and 50.
constexpr uint32_t kProbeTexelsPerLevel = 25;

// Sound groups of the four volumes, in the settings' order.
constexpr int32_t kVolumeGroups[4] = {CSndMain::kGroup3D, CSndMain::kGroupMusic, CSndMain::kGroupVoices,
                                      CSndMain::kGroup2D};

// Does nothing when there is no sound main or the group does not exist, so settings can be applied
// without sound.
void SetGroupVolume(int32_t group, float volume)
{
    if (CSndMain* sound = CSndMain::GetInstance()) {
        if (CSndSoundGroup* soundGroup = sound->GetSoundGroup(group))
            soundGroup->SetVolume(volume);
    }
}

// The whole text of a definition file; false (after the fatal path, should it
// return) when the file cannot be opened or read.
bool LoadDefinitionText(const std::string& path, std::string& text)
{
    CFsFileInput input(path, false);
    if (!input.IsOpen())
        return false;
    // The string is sized first so that Read can fill its buffer in place; an empty file skips the
    // read and still counts as success.
    text.assign(input.GetSize(), '\0');
    if (!text.empty())
        input.Read(text.data(), uint32_t(text.size()));
    // Read's own result is not looked at: a failure during the read is noticed here, by the input
    // no longer being open.
    if (!input.IsOpen())
        return false;
    // Cuts the text at its first zero byte, so five bytes "ab", zero, "cd" become "ab". Without a
    // zero in the file the string's own terminator ends the count and the length stays the same.
    text.resize(std::char_traits<char>::length(text.c_str()));
    return true;
}

// Null means that the text could not be loaded; an empty file still gives a set. The caller owns
// the result. Set must be default constructible and have the ReadText of the item sets.
template <typename Set>
Set* ReadItemSet(const std::string& path, Logic::Kv::CItemDefinitionTable& table)
{
    std::string text;
    if (!LoadDefinitionText(path, text))
        return nullptr;
    auto* set = new Set();
    set->ReadText(text, path, table);
    return set;
}

CMatVector3 NormalisedOrSame(const CMatVector3& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (length <= kNearZero)
        return v;
    return CMatVector3(v.x / length, v.y / length, v.z / length);
}

}  // namespace

// Makes no systems yet: CreateWorld does that and takes the root path, user folder, network and
// logicStartValue kept here.
CSystem::CSystem(const std::string& rootPath, const std::string& userFolder, CCursor* cursor, CNetwork* network)
    : Game::CSystem(rootPath),
      cursor(cursor),
      network(network),
      logicStartValue(1),
      userFolder(userFolder),
      strategyCamera(cursor)
{
    for (int32_t i = 0; i < SETTING_COUNT; ++i) {
        settings[size_t(i)] = kSettingDefaults[i];
        settingChanged[size_t(i)] = 0;
    }
    planMode = 0;
    menuOpen = 0;
    pointerAllowed = 0;
    // Made here and not in CreateWorld, because each mouse control made there is handed this
    // pointer; the audio manager lives on until the destructor.
    audioManager = new CAudioManager(rootPath + "sounds/voices/", rootPath + "music/");
}

// Delegates, so that a system without cursor or network still gets the default settings and an
// audio manager.
CSystem::CSystem() : CSystem(std::string(), std::string(), nullptr, nullptr) {}

CSystem::~CSystem()
{
    // Before the player's and the combat's resources that the casters draw.
    DrainShadows();
    delete fogOfWar;
    fogOfWar = nullptr;
    delete cameraCuts;
    cameraCuts = nullptr;
    delete highlighter;
    highlighter = nullptr;
    delete animationLibrary;
    animationLibrary = nullptr;
    delete playerResources;
    playerResources = nullptr;
    DeleteItemSets();
    delete dynamics;
    dynamics = nullptr;
    // It keeps the audio manager's voices.
    delete mouseControl;
    mouseControl = nullptr;
    delete audioManager;
    audioManager = nullptr;
    // The combat was built on a reference to the combat resources, so it has to go before them.
    delete combat;
    combat = nullptr;
    delete combatResources;
    combatResources = nullptr;
    for (CWorldMarker* marker : tutorialMarkers)
        delete marker;
    tutorialMarkers.clear();
    delete tutorial;
    tutorial = nullptr;
    // The frame's list may still point at the tutorial markers deleted above; it does not own
    // them, so it is emptied before the base is torn down.
    frameItems.clear();
    delete sightCones;
    sightCones = nullptr;
    // The base then deletes its world view, level, definition sets and both
    // systems.
}

// Can be called again: each helper is deleted before its successor is made. The systems come first
// because the highlighter, mouse control and sight cones are built from the logic system, which is
// dereferenced here without a test.
void CSystem::CreateWorld(int32_t flag)
{
    auto* visual = new Visual::Kv::CSystem(GetRootPath(), flag != 0);
    auto* logic = new Logic::Kv::CSystem(GetRootPath(), userFolder, logicStartValue != 0, network);
    SetSystems(visual, logic);
    GetWorldView()->EnableMainListOption();

    delete fogOfWar;
    fogOfWar = new CFogOfWar();
    delete highlighter;
    highlighter = new CPlayerHighlighter(GetKvLogicSystem());
    delete cameraCuts;
    cameraCuts = new CCameraCutController();
    delete mouseControl;
    mouseControl = new CPlayerControlMouse(&GetKvLogicSystem()->GetControls().GetSquadManager(), &strategyCamera,
                                           audioManager, cursor);
    // A new mouse control knows nothing of colours handed over earlier, so they are applied again;
    // the same goes for the new sight cones below.
    ApplyArrowColour();
    delete sightCones;
    sightCones = new CSightCones(mouseControl, GetKvLogicSystem());
    // Pairs with OnWorldDrawBegin and OnWorldDrawEnd, which tell the cones when drawing starts and
    // stops.
    sightCones->BuildOnlyWhileDrawing();
    ApplySightConeColours();
}

Visual::CSystem* CSystem::GetVisualSystem() const
{
    return Game::CSystem::GetVisualSystem();
}

Logic::CSystem* CSystem::GetLogicSystem() const
{
    return Game::CSystem::GetLogicSystem();
}

// The cast gives null both when no system is set and when the one set is of another type, so one
// null test by the caller covers both cases.
Visual::Kv::CSystem* CSystem::GetKvVisualSystem() const
{
    return dynamic_cast<Visual::Kv::CSystem*>(Game::CSystem::GetVisualSystem());
}

Logic::Kv::CSystem* CSystem::GetKvLogicSystem() const
{
    // Both typed systems are asked of the base each time, so that systems
    // handed in later through SetSystems are seen.
    return dynamic_cast<Logic::Kv::CSystem*>(Game::CSystem::GetLogicSystem());
}

// Needs both systems from CreateWorld and does nothing without them. The item sets come before the
// combat resources on purpose: when a first load fails there, combatResources stays null,
// LoadResources then makes no combat, and the steps that dereference the animation library and
// player resources are not reached.
void CSystem::LoadConfigs(CBaseProgress& progress)
{
    Visual::CSystem* visual = GetVisualSystem();
    if (visual == nullptr || GetKvLogicSystem() == nullptr)
        return;
    delete dynamics;
    dynamics = new CDynamics(*visual->GetTemplateManager());
    // Should the fatal path of a missing file return, nothing after it is read.
    if (!LoadItemSets())
        return;
    // The characters' database was read with the logic system.

    delete combatResources;
    combatResources = new CCombatResources(visual->GetTemplateManager(), GetDynamicDecalDefinitions());

    delete animationLibrary;
    animationLibrary = new CPlayerAnimationLibrary(*visual->GetTemplateManager());
    delete playerResources;
    playerResources = new CPlayerResources(GetRootPath(), progress);
    if (mouseControl != nullptr)
        mouseControl->CreateMarkers(*visual->GetTemplateManager());

    // First marker of the pool that UpdateTutorial reuses and extends.
    auto* tutorialMarker = new CWorldMarker(CMatMatrix43::Identity, CWorldMarker::KIND_TUTORIAL,
                                            *visual->GetTemplateManager());
    tutorialMarker->Start();
    tutorialMarkers.push_back(tutorialMarker);
}

// Each pointer is nulled after its delete, so this can run on a half-loaded group of sets, before
// a reload and again in the destructor.
void CSystem::DeleteItemSets()
{
    delete weaponSet;
    weaponSet = nullptr;
    delete clothingSet;
    clothingSet = nullptr;
    delete itemSet;
    itemSet = nullptr;
    delete ammunitionSet;
    ammunitionSet = nullptr;
    delete consumableSet;
    consumableSet = nullptr;
    delete collectibleSet;
    collectibleSet = nullptr;
}

// Stops at the first file that fails: sets read before it stay, the later ones are null from
// DeleteItemSets, and the templates are not priced. Both systems must exist, which LoadConfigs has
// checked.
bool CSystem::LoadItemSets()
{
    DeleteItemSets();

    Logic::Kv::CCharacterDatabase& database = GetKvLogicSystem()->GetCharacterDatabase();
    Logic::Kv::CItemDefinitionTable& table = database.GetItemTable();
    const std::string configs = GetRootPath() + "configs/";
    {
        // The weapons do not go through ReadItemSet because their set needs the template manager
        // when it is constructed. The text is loaded first, so a failure leaves weaponSet null.
        std::string text;
        if (!LoadDefinitionText(configs + "weapons.txt", text))
            return false;
        weaponSet = new CWeaponSet(GetVisualSystem()->GetTemplateManager());
        weaponSet->ReadText(text, configs + "weapons.txt", table);
    }
    if ((clothingSet = ReadItemSet<CClothingSet>(configs + "clothings.txt", table)) == nullptr)
        return false;
    if ((itemSet = ReadItemSet<CItemSet>(configs + "items.txt", table)) == nullptr)
        return false;
    if ((ammunitionSet = ReadItemSet<CAmmunitionSet>(configs + "ammunition.txt", table)) == nullptr)
        return false;
    if ((consumableSet = ReadItemSet<CConsumableSet>(configs + "consumables.txt", table)) == nullptr)
        return false;
    if ((collectibleSet = ReadItemSet<CCollectibleSet>(configs + "collectibles.txt", table)) == nullptr)
        return false;
    // The templates were read with the logic system; their prices need the
    // items.
    database.PriceTemplates();
    return true;
}

// Expects the base's level to be in place already. The order matters: the combat is built on
// loaded resources, and the rules' level instance is created after it so that the combat can
// listen before StartLevel sets the rules going.
void CSystem::LoadResources(CBaseProgress& progress, const std::string& levelName)
{
    if (combat != nullptr) {
        // The rules released the last level's players before reading this one.
        combat->DestroyCharactersAndVehicles(false);
        delete combat;
        combat = nullptr;
    }
    // Each stage ends with its own work, inside the load's "Init Level".
    progress.BeginStage(kStageWeight, "Load dynamics");
    if (dynamics != nullptr && GetLevel() != nullptr)
        dynamics->Load(&GetLevel()->GetWaterManager(), &GetLevel()->GetMoveEffectManager());
    progress.EndStage();
    progress.BeginStage(kStageWeight, "Load combat resources");
    if (combatResources != nullptr)
        combatResources->Load();
    progress.EndStage();
    progress.BeginStage(kStageWeight, "Load weapon resources");
    if (weaponSet != nullptr)
        weaponSet->LoadResources();
    progress.EndStage();
    progress.BeginStage(kStageWeight, "Creating combat");
    // Without combat resources the combat stays null and the level runs without one; later steps
    // test for that.
    if (combatResources != nullptr)
        combat = new CCombat(*combatResources, GetLevel(), dynamics, cameraCuts, audioManager);
    if (combat != nullptr)
        combat->SetMarkerStateQuery(&CPlayerFeedbackDisplay::GetMarkerState);
    progress.EndStage();

    if (Logic::Kv::CSystem* rules = GetKvLogicSystem()) {
        rules->CreateLevelInstance(levelName);
        if (combat != nullptr && rules->GetLevelInstance() != nullptr)
            rules->GetLevelInstance()->GetCombat().AddListener(combat);
    }
    if (cameraCuts != nullptr)
        cameraCuts->PrepareForLevel();
    if (animationLibrary != nullptr)
        animationLibrary->ResetToDefault();
    if (Visual::Kv::CSystem* visual = GetKvVisualSystem()) {
        // The roof group names are written straight into the rules' combat, where LateUpdate reads
        // them back each frame to let the mouse control work out the hidden groups.
        visual->PrepareBuildings();
        Logic::Kv::CSystem* rules = GetKvLogicSystem();
        if (rules != nullptr && rules->GetLevelInstance() != nullptr)
            rules->GetLevelInstance()->GetCombat().GetHideableGroupNames() = visual->CollectRoofGroupNames();
    }

    Visual::CSystem* visual = GetVisualSystem();
    Visual::CLevel* visualLevel = visual != nullptr ? visual->GetLevel() : nullptr;
    if (visualLevel == nullptr)
        return;
    visual->ResetTerrainTextures();
    PlaceSunLight();

    const CMatBox bounds = visualLevel->GetBounds();
    // Stored as least x, least z, greatest x, greatest z; the height of the bounds plays no part
    // in limiting the camera's focus.
    strategyCamera.focusBounds[0] = bounds.minimum.x;
    strategyCamera.focusBounds[1] = bounds.minimum.z;
    strategyCamera.focusBounds[2] = bounds.maximum.x;
    strategyCamera.focusBounds[3] = bounds.maximum.z;
    strategyCamera.ResetView();
}

// The caller must have checked that a visual system and level exist. A level without a light scene
// is left as it is.
void CSystem::PlaceSunLight()
{
    Visual::CLevel* level = GetVisualSystem()->GetLevel();
    const Visual::CLightScene* lights = level->GetLightScene();
    if (lights == nullptr)
        return;
    const Visual::SLightEnvironment& environment = lights->Environment(uint32_t(lights->CurrentSet()));
    const SDspLight light = MakeSunLight(environment.vectors[Visual::SLightEnvironment::SunDirection],
                                         environment.colours[Visual::SLightEnvironment::Sun]);
    level->GetStaticEntityScene().UpdateResourcesAndRebuild(true, 1, light, kSunExtrusion, kSunBias);
}

// Puts a point light kSunDistance away on the side the sunlight comes from. Replacing the y of the
// unit direction by -2 steepens it and always places the light above the origin. Example: (0.6,
// -0.8, 0) becomes (0.6, -2, 0), normalised about (0.287, -0.958, 0), so the light stands at
// (-0.287, 0.958, 0) times kSunDistance, and its elevation rises from about 53 to 73 degrees.
SDspLight CSystem::MakeSunLight(const CMatVector3& sunDirection, const CMatColor& colour)
{
    const CMatVector3 sun = NormalisedOrSame(sunDirection);
    // Up and away from where the sunlight travels, tilted toward the zenith.
    const CMatVector3 d = NormalisedOrSame(CMatVector3(sun.x, -2.0f, sun.z));
    SDspLight light(SDspLight::TypePoint);
    // Set takes all values at once, so the light's own falloff and flags are passed back in to
    // keep what the constructor gave them.
    light.Set(colour, SDspLight::TypePoint, CMatVector3(-d.x * kSunDistance, -d.y * kSunDistance, -d.z * kSunDistance),
              kSunRange, light.falloff, light.flags);
    return light;
}

// The rules start first, because FinishLevelStart builds the shown characters and vehicles from
// the players and vehicles the rules then hold.
void CSystem::StartLevel(CBaseProgress& progress)
{
    progress.BeginStage(kShortStageWeight, "Init logic level");
    if (Logic::Kv::CSystem* rules = GetKvLogicSystem())
        rules->StartLevel();
    progress.EndStage();
    FinishLevelStart(progress, false);
}

// Differs from StartLevel in that the rules read their state from the stream and a tutorial is
// constructed with false instead of true.
void CSystem::StartLevelFromSavegame(CBaseProgress& progress, CBaseStreamIn& stream)
{
    progress.BeginStage(kShortStageWeight, "Init logic level");
    if (Logic::Kv::CSystem* rules = GetKvLogicSystem())
        rules->StartLevelFromSavegame(stream);
    progress.EndStage();
    FinishLevelStart(progress, true);
}

// The steps build on each other: characters are presented before the ragdolls settle, since the
// dead get their ragdolls there, and vehicles join the combat before the assets are updated and
// the vehicles placed.
void CSystem::FinishLevelStart(CBaseProgress& progress, bool fromSavegame)
{
    // The level start's last stage: its end fills the loading screen's bar.
    progress.BeginStage(kShortStageWeight, "Finish game system");
    planMode = 0;
    Logic::Kv::CSystem* rules = GetKvLogicSystem();
    Logic::Kv::CSystemLevelInstance* instance = rules != nullptr ? rules->GetLevelInstance() : nullptr;
    // The last level's tutorial goes in any case; a new one is made only in the new game mode. A
    // non-null instance implies non-null rules, so rules needs no test of its own.
    delete tutorial;
    tutorial = nullptr;
    if (instance != nullptr && rules->IsNewGameMode())
        tutorial = new CTutorial(*instance, !fromSavegame);
    for (CWorldMarker* marker : tutorialMarkers)
        marker->Start();
    if (instance != nullptr && combat != nullptr)
        PresentCharacters(instance->GetCombat());
    SettleRagdolls();
    if (instance != nullptr && combat != nullptr) {
        const Visual::CTemplateManager* templates = GetVisualSystem()->GetTemplateManager();
        for (const auto& [id, vehicle] : instance->GetCombat().GetVehicles()) {
            // The kind is what makes the static_cast to the tank type valid, so a new kind with
            // its own class needs its own branch here.
            if (vehicle->GetKind() == Logic::Kv::CVehicle::KIND_TANK)
                combat->AddVehicle(id, new CVehicleTank(static_cast<Logic::Kv::CVehicleTank&>(*vehicle), *templates,
                                                        dynamics));
            else
                combat->AddVehicle(id, new CVehicle(*vehicle, *templates));
        }
    }

    // This stage is nested in "Finish game system", so it must end before the outer one does.
    progress.BeginStage(kStageWeight, "Update assets");
    UpdateAssets(progress, kAssetStageWeight);
    progress.EndStage();
    if (combat != nullptr)
        combat->PlaceVehicles();
    if (mouseControl != nullptr)
        mouseControl->Reset();

    // The camera starts over the first member of the mouse control's
    // current squad.
    if (instance != nullptr && mouseControl != nullptr) {
        // With no current squad, or one without a first member, the camera keeps the view that
        // LoadResources reset it to.
        if (const Logic::Kv::CPlayerSquad* squad = mouseControl->GetCurrentSquad()) {
            if (const Logic::Kv::CPlayerControl* first = squad->GetMember(0))
                strategyCamera.SetFocusPoint(first->GetPlayer().GetPosition(), false);
        }
    }
    progress.EndStage();
}

// Needs a combat. That also vouches for the animation library and player resources dereferenced
// here, since a combat needs the combat resources and LoadConfigs makes all three in one run.
void CSystem::PresentCharacters(Logic::Kv::CCombat& rules)
{
    for (const auto& [id, logic] : rules.GetPlayers()) {
        const Logic::Kv::CWorldCharacter& character = logic->GetCharacter();
        auto* player = new CPlayer(*logic, *logic, CPlayerFeedbackDisplay::KindOfFaction(character.GetFaction()),
                                   *animationLibrary, *playerResources, weaponSet, dynamics);
        logic->AddListener(player);
        combat->AddCharacter(id, player);
        // Reads back what the combat keeps under the id. Unless it is this very node, nothing is
        // equipped or animated through the pointer.
        if (combat->FindCharacter(id) != player)
            continue;
        player->BindRulesBody();
        // A character already dead goes straight to a ragdoll, which SettleRagdolls then lets come
        // to rest before play begins; the living start on an idle animation.
        if ((character.GetFlags() & Logic::Kv::CWorldCharacter::FLAG_DEAD) != 0)
            player->OnKilledRagdoll(CMatVector3(), kDeadAtStartHitZone);
        else
            player->RefreshIdleAnimation();
        const Logic::Kv::CWorldCharacterInventory& inventory = character.GetInventory();
        const Logic::Kv::CItemStack& weapon = inventory.GetEquipment(Logic::Kv::CWorldCharacterInventory::SLOT_WEAPON);
        // The attachment is looked at only inside this test: one without a weapon in hand is not
        // shown.
        if (!weapon.IsEmpty()) {
            player->SetWeaponNode(weapon.id);
            const Logic::Kv::CItemStack& attachment =
                inventory.GetEquipment(Logic::Kv::CWorldCharacterInventory::SLOT_ATTACHMENT);
            if (!attachment.IsEmpty())
                player->SetAttachmentNode(attachment.id);
        }
        // An item is shown only if the clothing set describes its id; otherwise the part is left
        // alone. Part 1 has no equipment slot in the table, so nothing worn sets it here.
        for (const auto& [slot, part] : kClothingParts) {
            const Logic::Kv::CItemStack& worn = inventory.GetEquipment(slot);
            if (!worn.IsEmpty() && clothingSet != nullptr && FindClothingDescription(worn.id, *clothingSet) != nullptr)
                player->GetDisplay().SetPart(part, worn.id);
        }
        // A mercenary's voice is kept under the profile's voice type, which
        // names its voice files; a character from the shouting ids up shouts
        // under its own id, where the frame looks its shouts up.
        const int32_t voice = character.GetTemplate().values[Logic::Kv::SCharacterTemplate::VALUE_VOICE];
        // A template whose voice is -1 gets no voice here, not even under a shouting id.
        if (audioManager != nullptr && voice != kNoVoice)
            audioManager->GetVoice(id >= kFirstShoutingId ? id : voice);
    }
}

// Runs physics ahead in steps of 0.1 seconds until no character has a death ragdoll, or until 20
// seconds have passed. The test follows the step, so a level without dead bodies still gets one
// physics step.
void CSystem::SettleRagdolls()
{
    CPskMain* physics = CPskMain::GetInstance();
    for (float t = 0.0f; t < kSettleTime;) {
        if (physics != nullptr)
            physics->Update(kSettleStep);
        t += kSettleStep;
        bool active = false;
        if (combat != nullptr) {
            for (const auto& [id, player] : combat->GetCharacters()) {
                if (player->GetAnimator().HasDeathRagdoll()) {
                    active = true;
                    // Each body follows the physics step just taken, with the same step length.
                    player->UpdateBody(kSettleStep, 0);
                }
            }
        }
        if (!active)
            break;
    }
}

// Hands on what each character queued since the last call. Events of a character outside faction 0
// can become shouts, those of faction 0 go to the camera cuts if the player or the army controls
// the character, and sounds are played at the character's place. Needs a combat and an up-to-date
// cameraTargetPoint.
void CSystem::DrainCharacterQueues(Logic::Kv::CSystem& rules)
{
    Logic::Kv::CPlayerControlSet& controls = rules.GetControls();
    for (const auto& [id, player] : combat->GetCharacters()) {
        std::vector<Logic::Kv::CPlayerEvent>& events = player->GetEventQueue();
        std::vector<int32_t>& sounds = player->GetSoundQueue();
        Logic::Kv::CPlayer& logic = player->GetLogicPlayer();
        if (!events.empty()) {
            if (logic.GetFaction() != 0) {
                if (id >= kFirstShoutingId) {
                    std::vector<int32_t> ids;
                    ids.reserve(events.size());
                    for (const Logic::Kv::CPlayerEvent& event : events)
                        ids.push_back(event.id);
                    PlayNpcShout(id, player->GetPosition(), ids);
                }
            } else if (cameraCuts != nullptr &&
                       (controls.FindControlByCharacterId(id) != nullptr || controls.GetArmy().FindControl(id) != nullptr)) {
                const int32_t value = cameraCuts->CollectPlayerEvents(events);
                // kNoPlayerEvent means the camera cuts picked nothing, so the player's last event
                // stays as it was.
                if (value != kNoPlayerEvent)
                    player->SetLastEvent(value);
            }
        }
        // The distance is taken from the point the camera looks at, not from the camera itself.
        // Sounds out of reach are dropped, not kept for later.
        if (!sounds.empty() && audioManager != nullptr &&
            cameraTargetPoint.Distance(player->GetPosition()) < kSoundEventReach) {
            for (const int32_t sound : sounds)
                audioManager->SoundEvents().PlayEvent(sound, player->GetPosition());
        }
        // Both queues are emptied whether or not anything was done with them, so an event is never
        // handled in two frames.
        events.clear();
        sounds.clear();
    }
}

// The running time and time scale advance even without a level; the rest needs one. The camera
// moves before the queues are drained because the reach of sounds is measured from its new target.
void CSystem::PreUpdate(float dt, int32_t /*frame*/)
{
    runningTime += dt;
    // Read before the camera cuts are updated below, so a change of scale they make there reaches
    // the game in the next frame.
    timeScale = cameraCuts != nullptr ? cameraCuts->GetTimeScale() : 1.0f;
    Logic::Kv::CSystem* rules = GetKvLogicSystem();
    if (rules == nullptr || rules->GetLevel() == nullptr)
        return;
    const bool keyFlag = keysAllowed != 0 && menuOpen == 0;
    const bool pointerFlag = pointerAllowed != 0 && menuOpen == 0;
    if (const CCntrlMain* input = CCntrlMain::GetInstance()) {
        Visual::CSystem* visual = GetVisualSystem();
        const Visual::CLevel* visualLevel = visual != nullptr ? visual->GetLevel() : nullptr;
        strategyCamera.Update(*input, dt, pointerFlag, keyFlag,
                              visualLevel != nullptr ? visualLevel->GetHeightfield() : nullptr);
    }
    cameraTargetPoint = strategyCamera.logical.target;
    if (combat != nullptr)
        DrainCharacterQueues(*rules);
    // Camera cuts stand still in plan mode. As planMode is 0 here, the toggle can only switch it
    // on.
    if (planMode == 0 && cameraCuts != nullptr && cameraCuts->Update(strategyCamera, dt))
        TogglePlanMode();
}

void CSystem::LateUpdate(float gameDt, float dt, int32_t frame)
{
    Logic::Kv::CSystem* rules = GetKvLogicSystem();
    // Cleared before the early return, so that no effect is left over once the level is gone.
    hudEffect = 0;
    if (rules == nullptr || rules->GetLevel() == nullptr)
        return;
    Logic::Kv::CSystemLevelInstance* instance = rules->GetLevelInstance();
    hudEffect = instance != nullptr && !instance->GetCombat().IsOutOfCombat() ? 1 : 0;
    if (rules->IsNewGameMode() && instance != nullptr && tutorial != nullptr)
        UpdateTutorial(gameDt, dt);
    Visual::CSystem* visual = GetVisualSystem();
    if (instance != nullptr && visual != nullptr && visual->GetLevel() != nullptr)
        UpdateLightEnvironment(instance->GetCombat().GetLighting());
    if (sightCones != nullptr)
        sightCones->CollectResults(dt);
    if (dynamics != nullptr)
        dynamics->Update(gameDt);
    const CDspView* worldView = GetWorldView() != nullptr ? GetWorldView()->GetView() : nullptr;
    if (mouseControl != nullptr) {
        static const std::vector<std::string> kNoHideableGroups;
        mouseControl->UpdateHiddenGroups(GetVisualSystem(), instance != nullptr
                                                                ? instance->GetCombat().GetHideableGroupNames()
                                                                : kNoHideableGroups);
        // A camera cut holds both the pointer and the keys.
        const bool cut = cameraCuts != nullptr && cameraCuts->IsShotActive();
        static const CCombat::CharacterMap kNoCharacters;
        if (worldView != nullptr)
            mouseControl->Update(combat != nullptr ? combat->GetCharacters() : kNoCharacters, dt, worldView->camera,
                                 rules, pointerAllowed != 0 && menuOpen == 0 && !cut, keysAllowed != 0 && !cut);
        if (planMode == 0)
            mouseControl->UpdateMarkers(gameDt, dt);
    }
    if (combat != nullptr && worldView != nullptr) {
        const CWorldView& view = *GetWorldView();
        const CMatFrustum& main = worldView->frustum;
        // When the reflection is not visible the main frustum serves for both, so the combat does
        // not work with a reflection list that is not in use.
        const CMatFrustum& reflection = view.IsReflectionVisible() ? view.GetReflectionList().Frustum() : main;
        // Static, like the empty lists above, so that a reference kept beyond the call would still
        // be valid.
        static const std::vector<Visual::SGroup*> kNoHiddenGroups;
        // Runs after the mouse control, so the squad and hidden groups passed in are those of this
        // frame.
        combat->Update(rules, mouseControl != nullptr ? mouseControl->GetCurrentSquad() : nullptr,
                       mouseControl != nullptr ? mouseControl->GetHiddenGroups() : kNoHiddenGroups, gameDt, dt, main,
                       reflection, uint32_t(frame));
    }
    UpdateHighlights();

    if (Logic::Kv::CWorld* world = rules->GetWorld())
        world->GetQuestManager().ProcessPendingEvents(*world, rules->GetLevel(), instance, rules->GetNetwork());
    // The combat's end of frame: the quests above have seen this frame's
    // kills; each is counted once.
    if (instance != nullptr)
        instance->GetCombat().GetKilledNames().clear();
}

// Needs a tutorial. Hides the whole pool, then shows one marker per place of the current step.
// Example: with one marker and three places, two more are made; if the next step names one place,
// the first marker is moved there and the other two stay hidden.
void CSystem::UpdateTutorial(float gameDt, float dt)
{
    tutorial->Update(dt, *this);
    for (CWorldMarker* marker : tutorialMarkers)
        marker->SetVisible(false);
    tutorialPoints.clear();
    tutorial->GetCurrentStep().CollectMarkers(tutorialPoints);
    size_t next = 0;
    for (const CMatVector3& point : tutorialPoints) {
        // The markers are reused in order; more are made when a step names
        // more places than any before.
        if (next == tutorialMarkers.size()) {
            const Visual::CTemplateManager* templates =
                GetVisualSystem() != nullptr ? GetVisualSystem()->GetTemplateManager() : nullptr;
            // Without templates the pool cannot grow: places that already got a marker stay shown
            // and the rest are left out.
            if (templates == nullptr)
                break;
            auto* marker = new CWorldMarker(CMatMatrix43::Identity, CWorldMarker::KIND_TUTORIAL, *templates);
            marker->Start();
            tutorialMarkers.push_back(marker);
        }
        CWorldMarker* marker = tutorialMarkers[next++];
        marker->SetTransform(CMatMatrix43(CMatMatrix33::Identity, point));
        marker->SetVisible(true);
        marker->Update(gameDt, dt);
        // Visibility is asked again after Update instead of being assumed from the call above. The
        // frame's list only borrows the marker.
        if (marker->IsVisible())
            frameItems.push_back(marker);
    }
}

CCamera& CSystem::GetCamera()
{
    return strategyCamera.GetCamera();
}

// Ends a running camera shot in both directions. Leaving plan mode does not unpause the game while
// the menu is open.
void CSystem::TogglePlanMode()
{
    planMode = planMode != 0 ? 0 : 1;
    if (cameraCuts != nullptr)
        cameraCuts->EndShot();
    if (GetWorldView() != nullptr)
        GetWorldView()->SetPlanMode(planMode != 0);
    // Cones are built afresh for the new state.
    if (sightCones != nullptr)
        sightCones->ClearAll();
    const Logic::Kv::CSystem* rules = GetKvLogicSystem();
    if (mouseControl != nullptr && rules != nullptr && rules->GetLevel() != nullptr)
        mouseControl->planMode = planMode;
    SetPaused(planMode != 0 || menuOpen != 0);
}

void CSystem::OnWorldDrawBegin()
{
    if (sightCones != nullptr)
        sightCones->BeginDrawing();
}

void CSystem::OnWorldDrawEnd()
{
    if (sightCones != nullptr)
        sightCones->EndDrawing();
}

// Kept for the cones of a world made later: the desktop hands them once.
void CSystem::SetSightConeColours(uint32_t colour0, uint32_t colour1, uint32_t colour2, uint32_t colour3)
{
    sightConeColours = {colour0, colour1, colour2, colour3};
    ApplySightConeColours();
    ApplyArrowColour();
}

// Takes the second of the four colours and drops its top byte. Example: 0x80FF8000 gives 255, 128
// and 0, stored as 1.0, about 0.502 and 0.0. Does nothing until both a mouse control and colours
// exist.
void CSystem::ApplyArrowColour()
{
    if (mouseControl == nullptr || !sightConeColours)
        return;
    const uint32_t colour = (*sightConeColours)[1];
    mouseControl->previewColour = {float((colour >> 16) & 0xFFu) / 255.0f, float((colour >> 8) & 0xFFu) / 255.0f,
                                   float(colour & 0xFFu) / 255.0f};
}

// Called both when the cones are made and when the colours arrive, so the two can come in either
// order. Four colours are kept, so kColourSlots must not exceed four.
void CSystem::ApplySightConeColours()
{
    if (sightCones == nullptr || !sightConeColours)
        return;
    for (int32_t slot = 0; slot < CSightCones::kColourSlots; ++slot)
        sightCones->SetColour((*sightConeColours)[size_t(slot)], slot);
}

// Closes the menu as well, but the game stays paused if plan mode is on.
void CSystem::StartNewGame(int32_t mode)
{
    if (Logic::Kv::CSystem* rules = GetKvLogicSystem())
        rules->NewGame(mode != 0);
    menuOpen = 0;
    SetPaused(planMode != 0);
}

// Besides pausing, the open menu keeps the pointer and keys from the strategy camera in PreUpdate.
void CSystem::OpenMenu()
{
    menuOpen = 1;
    SetPaused(true);
}

// Plan mode keeps its own pause, so closing the menu over it does not let the game run on.
void CSystem::CloseMenu()
{
    menuOpen = 0;
    SetPaused(planMode != 0);
}

void CSystem::EndLevel()
{
    hudEffect = 0;
    if (network != nullptr)
        network->FlushStatistics();
    delete tutorial;
    tutorial = nullptr;
    delete combat;
    combat = nullptr;
    // The level's characters and groups go with it: the mouse control keeps
    // none of them.
    if (mouseControl != nullptr)
        mouseControl->Reset();
    if (audioManager != nullptr)
        audioManager->StopAll();
}

// An unknown index is ignored, and setting the same value again does not mark a change. The value
// is not limited here: a volume of 150 is kept as 150 until ApplySettings brings it down to 100.
void CSystem::SetSetting(int32_t index, int32_t value)
{
    if (index < 0 || index >= SETTING_COUNT)
        return;
    if (settings[size_t(index)] != value) {
        settings[size_t(index)] = value;
        settingChanged[size_t(index)] = 1;
    }
}

// Applies the settings marked as changed, or all of them with force, and then clears the marks.
// Each part is passed over when the system it belongs to does not exist.
void CSystem::ApplySettings(bool force)
{
    // Values from the registry are brought into range first; the kept value
    // is the one written back.
    for (int32_t i = 0; i < SETTING_COUNT; ++i)
        settings[size_t(i)] = std::clamp(settings[size_t(i)], 0, kSettingMaximum[i]);
    auto wanted = [&](int32_t index) { return force || settingChanged[size_t(index)] != 0; };

    // The two qualities go to the world view in one call, so a change of either sends both.
    if ((wanted(SHADER_QUALITY) || wanted(REFLECTION_QUALITY)) && GetWorldView() != nullptr) {
        // Clamped above to the three reflection levels.
        GetWorldView()->SetQuality(settings[SHADER_QUALITY] != 0, settings[REFLECTION_QUALITY]);
    }
    Visual::CSystem* visual = GetVisualSystem();
    if (wanted(TERRAIN_QUALITY) && visual != nullptr) {
        const int32_t quality = settings[TERRAIN_QUALITY];
        // Tries the wanted level and steps down until the visual system accepts the budget,
        // keeping the level tried last as the setting. Example: level 1 asks for 44 textures and
        // 50 texels per cell; if refused, the setting becomes 0 and 22 and 25 are tried. The bound
        // is a copy, because the setting changes inside the loop.
        for (int32_t i = 0; i <= quality; ++i) {
            const int32_t level = quality - i;
            if (level != settings[TERRAIN_QUALITY]) {
                settings[TERRAIN_QUALITY] = level;
                settingChanged[TERRAIN_QUALITY] = 1;
            }
            PatchGround::STextureBudget budget;
            budget.bufferCount = (level + 1) * kProbeTexturesPerLevel;
            budget.texelsPerCell = uint32_t(level + 1) * kProbeTexelsPerLevel;
            if (visual->SetTerrainTextureBudget(budget))
                break;
        }
    }
    // The setting runs the other way from the value passed: full quality, 1, means no reduction,
    // and 0 means a reduction of 1.
    if (wanted(TEXTURE_QUALITY) && visual != nullptr && visual->GetAssetManager() != nullptr)
        visual->GetAssetManager()->SetTextureDetailReduction(settings[TEXTURE_QUALITY] != 1 ? 1 : 0);
    // Relies on the four volumes being consecutive from SOUND_VOLUME in the order of
    // kVolumeGroups: sound to the 3D group, music to music, speech to voices, interface to the 2D
    // group. The sound volume also sets the ambient group, which has no setting of its own.
    for (int32_t i = 0; i < 4; ++i) {
        const int32_t index = SOUND_VOLUME + i;
        if (!wanted(index))
            continue;
        const float volume = float(settings[size_t(index)]) * 0.01f;
        SetGroupVolume(kVolumeGroups[i], volume);
        if (index == SOUND_VOLUME)
            SetGroupVolume(CSndMain::kGroupAmbient, volume);
    }
    settingChanged.fill(0);
}

}  // namespace Game::Kv
