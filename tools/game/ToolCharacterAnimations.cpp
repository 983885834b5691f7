/*
 * Builds the mannequin's animation clips and the template file that names them. The clip table
 * drives the files: each entry is written standing, lying and crouched, and two going-down clips
 * follow. The template side builds one record per library id, starting from the standing names and
 * renaming them when the id belongs to a lower stance. Both sides get the lower stances' names
 * from LowName and the same pose constants, which keeps the templates pointing at files that are
 * written.
 */
#include "tools/game/ToolCharacterAnimations.h"

#include "tools/ToolAnimationFiles.h"

#include <algorithm>
#include <cmath>

namespace Tools {

// These repeat the first three rows of kClips by hand, durations included, so a change to either
// place must be made in both.
const char* const kIdleClipNames[3] = {"idle_a.caf", "idle_b.caf", "idle_c.caf"};
const float kIdleClipSeconds[3] = {1.0f, 1.5f, 2.0f};
const char* const kLieDownClipName = "lie_down.caf";
const char* const kCrouchDownClipName = "crouch_down.caf";

namespace {

constexpr float kPi = 3.14159265358979f;

// One standing clip: its file name, its duration and the angle the spine has turned by halfway
// through.
struct SClip {
    const char* name;
    float seconds;
    float degrees;
};

// A name must end in a four-character extension, because LowName cuts that many characters before
// it adds the suffix.
const SClip kClips[] = {
    {"idle_a.caf", 1.0f, 10.0f},  {"idle_b.caf", 1.5f, 15.0f},   {"idle_c.caf", 2.0f, 20.0f},
    {"walk.caf", 2.0f, 30.0f},    {"run.caf", 0.8f, 40.0f},      {"fire.caf", 0.6f, -25.0f},
    {"reload.caf", 0.6f, 50.0f},  {"pistol_reload.caf", 1.0f, -50.0f}, {"throw.caf", 2.0f, 60.0f},
    {"fall.caf", 2.0f, 70.0f},    {"death.caf", 2.0f, 80.0f},    {"command.caf", 2.0f, -35.0f},
};

// Four of these ids, 586, 3343, 1655 and 3263, are also in the stance lists below. Their reload is
// therefore the pistol clip in its lying or crouched form.
const uint32_t kHandGunTemplates[] = {586, 3343, 1655, 3263, 585, 3651, 3600, 3608};

// The templates of the lying stance alone (rifle, hand gun, knife and no
// weapon; men and women), and those of the crouched stance alone. The
// launcher and the child lie and crouch on one template each, which keeps
// the standing clips.
const uint32_t kLyingTemplates[] = {329, 3266, 586, 3343, 1661, 3265};
// No id stands in both stance lists, so the order in which the template builder tests them does
// not matter.
const uint32_t kCrouchingTemplates[] = {328, 3264, 1655, 3263, 1660, 3262};

// The male mannequin's pelvis when standing, where going down begins.
constexpr float kStandingPelvisHeight = 0.95f;
constexpr float kGoingDownSeconds = 1.0f;

// A lower stance's pose: the pelvis this high over the ground and the body
// tipped forward by the angle about x. Its clips are the standing ones
// renamed with the suffix; the going down reaches the pose from standing.
struct SLowPose {
    float pelvisHeight;
    float degrees;
    const char* suffix;
    const char* goingDown;
};
const SLowPose kLying = {0.3f, 90.0f, "_lying.caf", kLieDownClipName};
const SLowPose kCrouching = {0.55f, 25.0f, "_crouched.caf", kCrouchDownClipName};

// Swaps the extension for the pose's suffix: "walk.caf" becomes "walk_lying.caf" for kLying.
std::string LowName(const char* clip, const SLowPose& pose)
{
    const std::string name = clip;
    return name.substr(0, name.size() - 4) + pose.suffix;
}

// The pelvis's translation and rotation keys from one height and tilt to
// another over the clip; equal ends hold the pose.
void AddPelvisKeys(CToolClipWriter& writer, float seconds, float fromHeight, float toHeight, float fromDegrees,
                   float toDegrees)
{
    const float tangent[4] = {0, 0, 0, 0};
    // The last argument picks what the track holds: 0 for the translation keys, 1 for the rotation
    // keys.
    const uint32_t translation = writer.AddTrack(kMannequinBones[kBoneRoot], 0);
    const uint32_t rotation = writer.AddTrack(kMannequinBones[kBoneRoot], 1);
    // Three keys lie at the start, middle and end. Lying down from 0.95 to 0.3 at one unit per
    // metre gives heights 0.95, 0.625 and 0.3, with tilts of 0, 45 and 90 degrees.
    for (int k = 0; k <= 2; ++k) {
        const float f = 0.5f * float(k);
        const float height[4] = {0, fromHeight + (toHeight - fromHeight) * f, 0, 1};
        // A quaternion takes half the angle, hence 360 and not 180: 90 degrees gives sine and
        // cosine of 45 degrees, about 0.707 each.
        const float half = (fromDegrees + (toDegrees - fromDegrees) * f) * kPi / 360.0f;
        const float tilt[4] = {std::sin(half), 0, 0, std::cos(half)};
        writer.AddKey(translation, f * seconds, height, tangent);
        writer.AddKey(rotation, f * seconds, tilt, tangent);
    }
}

// Holds the pelvis in the low pose by passing equal ends to AddPelvisKeys, and adds the standing
// clip's spine turn on top. The pelvis needs its own tracks here, since its height and tilt are
// what set the pose apart.
std::vector<uint8_t> LowClipBytes(float seconds, float degrees, const SLowPose& pose, float unitsPerMetre)
{
    CToolClipWriter writer;
    const float height = pose.pelvisHeight * unitsPerMetre;
    AddPelvisKeys(writer, seconds, height, height, pose.degrees, pose.degrees);
    const float tangent[4] = {0, 0, 0, 0};
    const float rest[4] = {0, 0, 0, 1};
    const float half = degrees * kPi / 360.0f;
    const float turned[4] = {0, 0, std::sin(half), std::cos(half)};
    const uint32_t track = writer.AddTrack(kMannequinBones[kBoneSpine], 1);
    writer.AddKey(track, 0.0f, rest, tangent);
    writer.AddKey(track, 0.5f * seconds, turned, tangent);
    writer.AddKey(track, seconds, rest, tangent);
    writer.SetDuration(seconds);
    return writer.Build();
}

// Moves the pelvis alone from the upright height to the pose. The last key equals the pelvis keys
// of LowClipBytes, so the stance's clips carry on where this one ends.
std::vector<uint8_t> GoingDownClipBytes(const SLowPose& pose, float unitsPerMetre)
{
    CToolClipWriter writer;
    AddPelvisKeys(writer, kGoingDownSeconds, kStandingPelvisHeight * unitsPerMetre, pose.pelvisHeight * unitsPerMetre,
                  0.0f, pose.degrees);
    writer.SetDuration(kGoingDownSeconds);
    return writer.Build();
}

}  // namespace

bool IsHandGunAnimationTemplate(uint32_t id)
{
    return std::find(std::begin(kHandGunTemplates), std::end(kHandGunTemplates), id) != std::end(kHandGunTemplates);
}

// Turns each bone about z from rest to the angle at half time and back to rest, so the clip ends
// as it began. There are no translation tracks, which is why no unit scale is needed.
std::vector<uint8_t> MannequinClipBytes(float seconds, float degrees, const std::vector<std::string>& bones)
{
    CToolClipWriter writer;
    const float tangent[4] = {0, 0, 0, 0};
    const float rest[4] = {0, 0, 0, 1};
    const float half = degrees * kPi / 360.0f;
    const float turned[4] = {0, 0, std::sin(half), std::cos(half)};
    const std::vector<std::string> names = bones.empty() ? std::vector<std::string>{kMannequinBones[kBoneSpine]} : bones;
    for (const std::string& bone : names) {
        const uint32_t track = writer.AddTrack(bone, 1);
        writer.AddKey(track, 0.0f, rest, tangent);
        writer.AddKey(track, 0.5f * seconds, turned, tangent);
        writer.AddKey(track, seconds, rest, tangent);
    }
    writer.SetDuration(seconds);
    return writer.Build();
}

bool IsLyingAnimationTemplate(uint32_t id)
{
    return std::find(std::begin(kLyingTemplates), std::end(kLyingTemplates), id) != std::end(kLyingTemplates);
}

bool IsCrouchingAnimationTemplate(uint32_t id)
{
    return std::find(std::begin(kCrouchingTemplates), std::end(kCrouchingTemplates), id) !=
           std::end(kCrouchingTemplates);
}

// Twelve table clips in three stances and two going-down clips make 38 files. Only the low clips
// depend on unitsPerMetre, as they alone place the pelvis.
std::vector<SToolDataFile> CharacterAnimationFiles(float unitsPerMetre)
{
    std::vector<SToolDataFile> files;
    for (const SClip& clip : kClips) {
        files.push_back({std::string("animations/") + clip.name, MannequinClipBytes(clip.seconds, clip.degrees)});
        for (const SLowPose* pose : {&kLying, &kCrouching}) {
            files.push_back({"animations/" + LowName(clip.name, *pose),
                             LowClipBytes(clip.seconds, clip.degrees, *pose, unitsPerMetre)});
        }
    }
    for (const SLowPose* pose : {&kLying, &kCrouching})
        files.push_back({std::string("animations/") + pose->goingDown, GoingDownClipBytes(*pose, unitsPerMetre)});
    return files;
}

STemplateFile CharacterAnimationTemplateFile(const std::vector<uint32_t>& leftOut)
{
    STemplateBlock block;
    block.kind = 1;
    for (uint32_t id : DemoAnimationTemplateIds()) {
        // An id in leftOut that the library does not list has no effect.
        if (std::find(leftOut.begin(), leftOut.end(), id) != leftOut.end())
            continue;
        STemplateRecord record;
        record.id = id;
        record.name = "character clips " + std::to_string(id);
        const std::string reload = IsHandGunAnimationTemplate(id) ? "pistol_reload.caf" : "reload.caf";
        record.states = {
            {"idle", 0, {kIdleClipNames[0], kIdleClipNames[1], kIdleClipNames[2]}},
            {"idle_relaxed", 0, {"idle_b.caf"}},
            {"idle_scared", 0, {"idle_b.caf"}},
            {"idle_stunned", 0, {"idle_b.caf"}},
            {"death_loop", 0, {"idle_c.caf"}},
            {"walk", 0, {"walk.caf"}},
            {"walk_wounded", 0, {"walk.caf"}},
            {"run", 0, {"run.caf"}},
            {"patrol", 0, {"walk.caf"}},
            {"singleshoot", 0, {"fire.caf"}},
            {"autoshoot", 0, {"fire.caf"}},
            {"show_weapon", 0, {"fire.caf"}},
            {"reload", 0, {reload}},
            {"throw_far", 0, {"throw.caf"}},
            {"ladder_fall", 0, {"fall.caf"}},
            {"ladder_fall_impact", 0, {"fall.caf"}},
            {"ladder_fall_to_dying", 0, {"death.caf"}},
            {"ladder_fall_to_stunned", 0, {"death.caf"}},
            {"death", 0, {"death.caf"}},
            {"command_go", 0, {"command.caf"}},
        };
        const SLowPose* pose = IsLyingAnimationTemplate(id)       ? &kLying
                               : IsCrouchingAnimationTemplate(id) ? &kCrouching
                                                                  : nullptr;
        if (pose) {
            // The renaming must come before the push below. Otherwise "lie_down.caf" would turn
            // into "lie_down_lying.caf", a name that CharacterAnimationFiles does not write.
            for (STemplateStateRecord& state : record.states)
                for (std::string& asset : state.assets)
                    asset = LowName(asset.c_str(), *pose);
            record.states.push_back({"from_higher_stance", 0, {pose->goingDown}});
        }
        block.records.push_back(record);
    }
    STemplateFile file;
    file.blocks = {block};
    return file;
}

}  // namespace Tools
