// The character animation templates of the tests and the demo data: one
// animation template for every id the animation library asks for, all
// naming clips of the mannequin under "animations/". Durations differ so
// that a test can tell which clip played:
//   "idle"        three clips, 1.0, 1.5 and 2.0 s (one picked at random)
//   "walk"        2.0 s (also "walk_wounded" and "patrol"); "run" 0.8 s
//   "singleshoot", "autoshoot", "show_weapon"   0.6 s
//   "reload"      0.6 s, but 1.0 s in the hand-gun templates
//   "throw_far", "ladder_fall", "ladder_fall_impact", "death", "command_go",
//   "ladder_fall_to_dying", "ladder_fall_to_stunned", "death_loop",
//   "idle_relaxed", "idle_scared", "idle_stunned"   2.0 s or the idle clips
// The templates of the lying stance alone hold the same clips lying: the
// pelvis low and tipped a quarter turn forward ("<clip>_lying.caf", the same
// durations), and "from_higher_stance" lies the standing body down
// ("lie_down.caf", 1.0 s). Those of the crouched stance alone hold them
// crouched, the pelvis at 0.55 m and tipped 25 degrees forward
// ("<clip>_crouched.caf"), and go down with "crouch_down.caf" (1.0 s).
// No template has "begging". Test data only.
#pragma once

#include "tools/game/ToolCharacterSet.h"
#include "tools/visual/ToolTemplateFiles.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Tools {

// Clip names in the "idle" state, in state order, and their durations.
extern const char* const kIdleClipNames[3];
extern const float kIdleClipSeconds[3];

// The ids of the hand-gun templates (their "reload" lasts 1.0 s).
bool IsHandGunAnimationTemplate(uint32_t id);
// The ids of the templates that hold the lying clips.
bool IsLyingAnimationTemplate(uint32_t id);
extern const char* const kLieDownClipName;
// The ids of the templates that hold the crouched clips.
bool IsCrouchingAnimationTemplate(uint32_t id);
extern const char* const kCrouchDownClipName;

// A mannequin clip of the duration turning the spine by the angle and back;
// bones, when given, names the tracks' bones in place of the mannequin's
// spine (every named bone turns).
std::vector<uint8_t> MannequinClipBytes(float seconds, float degrees, const std::vector<std::string>& bones = {});

// The clip files, "animations/<name>.caf"; the lower stances' clips place the pelvis
// in the units of a character set written at unitsPerMetre.
std::vector<SToolDataFile> CharacterAnimationFiles(float unitsPerMetre = 1.0f);
// The template file of every library id except those left out.
STemplateFile CharacterAnimationTemplateFile(const std::vector<uint32_t>& leftOut = {});

}  // namespace Tools
