// The character set of the tests and the demo data: a mannequin skeleton
// per body kind holding the bones the presentation looks up, skinned
// reference meshes and static shadow meshes, outfit meshes per gender with
// named material groups, the textures they name, the player body file, the
// animated-portrait clips (talk loops lasting their frame counts), the four
// ragdoll sets, and the weapon models (rifle, launcher, attachment) with
// their template file. Test data only; nothing here is part of the game.
//
// The mannequin is deliberately uneven so that a wrong bone or a mirrored
// hand shows: the right arm reaches further forward than the left, each
// finger bone is turned about its own axis by a different angle, and each
// body kind has its own scale.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/visual/ToolTemplateFiles.h"

namespace Tools {

// Skeleton bones in file order; bone 0 "Bone01" is the root (pelvis).
constexpr uint32_t kMannequinBoneCount = 12;
extern const char* const kMannequinBones[kMannequinBoneCount];
constexpr uint32_t kBoneRoot = 0;
constexpr uint32_t kBoneSpine = 1;
constexpr uint32_t kBoneSpine1 = 2;
constexpr uint32_t kBoneHead = 3;
constexpr uint32_t kBoneLeftUpperArm = 4;
constexpr uint32_t kBoneLeftFinger = 5;
constexpr uint32_t kBoneRightUpperArm = 6;
constexpr uint32_t kBoneRightFinger = 7;
constexpr uint32_t kBoneLeftCalf = 8;
constexpr uint32_t kBoneLeftToe = 9;
constexpr uint32_t kBoneRightCalf = 10;
constexpr uint32_t kBoneRightToe = 11;

// Body kinds 0 male, 1 female, 2 child: the mannequin scaled.
constexpr float kMannequinScale[3] = {1.0f, 0.94f, 0.7f};

// The set is laid out in metres (a man 1.6 m to the top of his head, a
// rifle 1.1 m long); unitsPerMetre scales the bodies, skeletons, ragdolls
// and weapons it writes. The close-up fixtures take it at one unit per
// metre; a level's world measures in tenths of a metre, beside its doors
// and walls.
constexpr float kWorldUnitsPerMetre = 10.0f;

// A rigid bind transform as the skeleton writer takes it: three rotation
// rows, then the position, model space.
using SToolBind = float[4][3];
void MannequinBind(uint32_t bodyKind, uint32_t bone, SToolBind& out, float unitsPerMetre = 1.0f);
// The mannequin's skeleton (bodyKind's scale); withoutBone drops one bone
// (its children hang from its parent), for skeletons that lack it.
std::vector<uint8_t> MannequinSkeletonBytes(uint32_t bodyKind, int32_t withoutBone = -1, float unitsPerMetre = 1.0f);

// Portrait clips last frames / kPortraitFramesPerSecond seconds (talk
// loops); the other kinds' clip k lasts 1 + 0.25 k seconds.
constexpr float kPortraitFramesPerSecond = 30.0f;
constexpr uint32_t kPortraitClipFileCount = 255;
// Every portrait clip's file name under "character\", in loading order.
std::vector<std::string> PortraitClipNames();
// A clip of the duration turning the head bone.
std::vector<uint8_t> PortraitClipBytes(float seconds);

// Resource ids of the player body file: per gender (0 male, 1 female) the
// id + gender * kFemaleResourceOffset.
constexpr int32_t kFemaleResourceOffset = 100;
constexpr int32_t kResourceHead = 1;
constexpr int32_t kResourceTorsoNaked = 2;
constexpr int32_t kResourceTorsoShirt = 3;
constexpr int32_t kResourceLegs = 4;
constexpr int32_t kResourceFeet = 5;
constexpr int32_t kResourceCap = 6;
constexpr int32_t kResourceVest = 7;
constexpr int32_t kResourceGlasses = 8;
constexpr int32_t kResourcePouch = 9;
constexpr int32_t kResourceRadio = 10;
// A torso whose "m_shirt_sh" group names sub-meshes 1 to 3 of its two.
constexpr int32_t kResourceTorsoOverreach = 11;
// Item ids of the body file (both genders have each).
constexpr int32_t kItemCap = 1;
constexpr int32_t kItemHead = 10;
constexpr int32_t kItemGlasses = 20;
constexpr int32_t kItemTorsoNaked = 30;
constexpr int32_t kItemTorsoShirt = 31;
constexpr int32_t kItemTorsoOverreach = 32;
constexpr int32_t kItemVest = 35;
constexpr int32_t kItemPouch = 40;
constexpr int32_t kItemRadio = 41;
constexpr int32_t kItemLegs = 50;
constexpr int32_t kItemFeet = 60;
// A character file's text with every character dressed in the set's
// body parts: head, shirt, legs and feet, and the armed factions (1 to 4)
// a vest over the shirt; a character that names a part keeps its own.
std::string DressCharacters(const std::string& charactersText);
// The male head has a fourth texture, the female head an empty fourth name.
// Sub-mesh counts and material groups of the outfit meshes:
//   head: 2 sub-meshes, "m_head_sh" (0, 1), "m_eyes_sh" (1, 1)
//   torso naked: 1, "m_skin_sh" (0, 1)
//   torso shirt: 3, "m_shirt_sh" (0, 2), "m_skin_sh" (2, 1)
//   torso overreach: 2, "m_skin_sh" (0, 1), "m_shirt_sh" (1, 3)
//   legs, feet, cap, vest, glasses, pouch, radio: 1, "m_<name>_sh" (0, 1)
// The mesh file of a resource under "character\" ("m_torso_shirt_01.crf").
std::string OutfitMeshName(int32_t resource, uint32_t gender);
// The three (head: four) texture names of an item's body-file line.
std::vector<std::string> OutfitTextureNames(int32_t item, uint32_t gender);

// The interface portraits: per gender a head-and-shoulders model on the
// mannequin's skeleton in decimetres (the head about 16 units up, the face
// towards -z, where the portrait's cameras stand), whose
// head wears the skin material ('st'), with eyes in "m_eyes_sh"; a cap and
// a pair of glasses whose lenses blend (mode 3), both rigid in the head
// bone's space at that scale. The cap is the clothing item 11, the glasses
// item 21; the portrait model's id is kResourcePortrait (+ the female offset).
constexpr int32_t kResourcePortrait = 12;
constexpr int32_t kResourcePortraitCap = 13;
constexpr int32_t kResourcePortraitGlasses = 14;
constexpr int32_t kItemPortraitCap = 11;
constexpr int32_t kItemPortraitGlasses = 21;
constexpr float kPortraitScale = 10.0f;
// The eye material's flat normal map.
constexpr const char* kNeutralNormalTexture = "neutral_normal_n";

// The player body file of the set.
std::string CharacterBodyFileText();

// Ragdoll sets under "configs\": "ragdoll01" (male), "ragdollalive01" to
// "ragdollalive03" (male, female, child); bodies "head", "torso",
// "lowLeg_Lf", "lowLeg_Rt".
extern const char* const kRagdollSetNames[4];
extern const char* const kRagdollBodies[4];
std::string MannequinRagdollText(uint32_t bodyKind, float unitsPerMetre = 1.0f);
std::vector<uint8_t> MannequinRagdollBom(uint32_t bodyKind, float unitsPerMetre = 1.0f);

// Weapon model templates (kind 0). Rifle, launcher and attachment have the
// states "default", "shadow" and "upgradable"; the plain rifle lacks
// "upgradable". Models under "models\".
constexpr uint32_t kRifleTemplateId = 7001;
constexpr uint32_t kLauncherTemplateId = 7002;
constexpr uint32_t kAttachmentTemplateId = 7003;
constexpr uint32_t kPlainRifleTemplateId = 7004;
// Muzzle points in the models' space (x right, y up, z along the barrel), at
// one unit per metre.
constexpr float kRifleMuzzle[3] = {0.0f, 0.04f, 0.9f};
constexpr float kLauncherMuzzle[3] = {0.0f, 0.08f, 1.1f};
constexpr float kAttachmentMuzzle[3] = {0.0f, -0.03f, 0.25f};
STemplateBlock WeaponTemplateBlock();
// The template file holding that block, "character_set.vtp" at the root.
STemplateFile WeaponTemplateFile();

struct SToolDataFile {
    std::string path;  // relative to the data root, '/' between folders
    std::vector<uint8_t> bytes;
};
// Every file of the set.
std::vector<SToolDataFile> CharacterSetFiles(float unitsPerMetre = 1.0f);
// Writes them under the root (with its trailing separator); false when a
// file could not be written.
bool WriteCharacterSet(const std::string& root, float unitsPerMetre = 1.0f);
bool WriteDataFiles(const std::string& root, const std::vector<SToolDataFile>& files);

}  // namespace Tools
