// The readers of the start-up part of the demo set: each opens its kind of
// file through the game's own reader, under a guard that turns the file
// system's fatal path into a refusal. Test data only.
#pragma once

#include "tools/demodata/DemoDataSet.h"

class CDspMainDX9;

namespace Tools::Demo {

// The headless display every reader of the set draws on, with the material
// families' callbacks the game registers on its own display: without them a
// skin or lens material reads as unknown and its meshes go undrawn.
CDspMainDX9* DemoReaderDisplay();

}  // namespace Tools::Demo

namespace Tools::Demo::World {

// The tutorial level: the game level over a visual and a logic level of its
// own on the headless display, with the descriptions of the set's "main.dsc".
extern const SDemoReader kLevelReader;
// A campaign level: the level read as the new campaign's squad finds it
// (by the start deployment's hour), with its sector's map setting, and held
// to the strategic world: inside its sector, every post in the location of
// its route area, every placed object there by night.
extern const SDemoReader kCampaignLevelReader;
// The tutorial's level: the level reader's work, then every area, target
// dummy, door, container and character place the tutorial looks up is
// there, and the item files give each item id it names the kind it needs;
// the yard's militiaman stands at his place and its civilian of "NPCType" 1
// walks the path "walk".
extern const SDemoReader kTutorialLevelReader;
// The level's tactical grid (".ngrid").
extern const SDemoReader kGridReader;
// "configs\map_<level>.txt": the map setting script.
extern const SDemoReader kMapSettingReader;
// ".vtp": the template file reader.
extern const SDemoReader kTemplateFileReader;
// ".dsc": the entity description reader, over the set's "main.vtp".
extern const SDemoReader kEntityDescriptionReader;
// ".deg": the terrain's dynamic decal templates.
extern const SDemoReader kDecalTemplateReader;
// "configs\water\<set>.txt": the water list, each water file it names read.
extern const SDemoReader kWaterListReader;
// A water template file.
extern const SDemoReader kWaterTemplateReader;
// The three effect texts of a definition set.
extern const SDemoReader kWaterEffectsReader;
extern const SDemoReader kDynamicDecalsReader;
extern const SDemoReader kMoveEffectsReader;
// ".crf": the mesh descriptor reader.
extern const SDemoReader kMeshDescriptorReader;
// ".dds": the display's texture loader on the headless display.
extern const SDemoReader kTextureReader;
// The six item description files, each through its own set.
extern const SDemoReader kWeaponFileReader;
extern const SDemoReader kClothingFileReader;
extern const SDemoReader kItemFileReader;
extern const SDemoReader kAmmunitionFileReader;
extern const SDemoReader kConsumableFileReader;
extern const SDemoReader kCollectibleFileReader;
// "configs\characters.txt", the quests, the sectors, the locations, the
// world navigation mesh, the perception table and the AI templates.
extern const SDemoReader kCharacterFileReader;
extern const SDemoReader kQuestFileReader;
extern const SDemoReader kSectorFileReader;
extern const SDemoReader kLocationFileReader;
extern const SDemoReader kNavMeshReader;
extern const SDemoReader kPerceptionReader;
extern const SDemoReader kAITemplateReader;
// "configs\physic_materials.txt".
extern const SDemoReader kPhysicMaterialsReader;
// Ragdoll sets: the description text and the ".bom" (read as the set the
// game loads: both files).
extern const SDemoReader kRagdollDescriptionReader;
extern const SDemoReader kRagdollSetReader;
// ".caf": the animation clip reader.
extern const SDemoReader kClipReader;
// "configs\playerbodies.txt".
extern const SDemoReader kPlayerBodyFileReader;
// "main.vtp": the template file reader, and the presentation's effect,
// model and physic templates each found, their files opened.
extern const SDemoReader kMainTemplateFileReader;
// ".eff": the effect manager's load through the effect library.
extern const SDemoReader kEffectFileReader;

}  // namespace Tools::Demo::World
