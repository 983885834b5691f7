// Ragdoll descriptions from outside, with the joint entries of their
// joints: any text reads without a hang or a read outside it, and the
// description it gives makes a ragdoll that steps and goes again. Bullet,
// which steps the bodies and their joints, is not built for the fuzzer:
// after each of three steps every body's velocities must still be finite.
// fuzz max_len: 65536
// fuzz slow: every input gets a physics system of its own, so that a finding
// replays alone, and a new scene fills Bullet's contact pools (about 4 MB)
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "physics/PskActor.h"
#include "physics/PskMain.h"
#include "physics/PskRagdoll.h"
#include "fuzz/FuzzSupport.h"
#include "tools/ToolPhysicsScripts.h"
#include "fuzz/FuzzScriptSyntax.h"
#include "physics/PskScript.h"

namespace {

// A joint's error shows in its bodies' velocities from the second step on.
constexpr int32_t kSteps = 3;

}  // namespace

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    const SToolVec3 turn{0, 45, 90};
    const std::vector<std::string> ragdolls = {
        ToolRagdollFigure(),
        CToolRagdollDescription()
            .Material("cloth", 0.5f, 0.5f, 0)
            .Actor("a", {0, 0, 0}, nullptr, "sphere (\"cloth\", 0 0 0, 0.3)\n")
            .Actor("b", {0, 1, 0}, &turn, "capsule (\"cloth\", 0 0 0, 0.2, 0.5)\n")
            .Joint("ab", "spherical", "A", "B",
                   "anchor 0 0.5 0 axis 0 1 0 setspring 1 2 3 settwistspring 1 1 setswingspring 1 1\n")
            .Joint("ba", "pointonline", "b", "a", "anchor 0 1 0\n")
            .Text(),
    };
    for (size_t i = 0; i < ragdolls.size(); ++i)
        seeds.Add("ragdoll" + std::to_string(i), ragdolls[i]);
}

void FuzzWriteDictionary(CFuzzDictionary& dictionary)
{
    FuzzKeywordDictionary(dictionary, "Keywords of layout scripts and material blocks.", PskLayoutScriptKeywordTables());
    FuzzKeywordDictionary(dictionary, "Keywords of joint entries.", PskJointKeywordTables());
    FuzzScriptSyntaxDictionary(dictionary);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > FUZZ_MAX_LEN)
        return 0;
    // A physics system of its own per input: materials, actors and the step
    // clock of earlier inputs would change this one's step, and a finding
    // would not replay alone.
    const std::unique_ptr<CPskMain, void (*)(CPskMain*)> owner(PskCreateMain(CMatVector3(0.0f, -92.0f, 0.0f)),
                                                               [](CPskMain* made) { made->Release(); });
    CPskMain* main = owner.get();
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<CPskRagdollDescription> description = PskReadRagdollDescription(*main, text);
    if (description == nullptr)
        return 0;
    // The joint reader alone as well, on the whole text, for every kind.
    for (int32_t kind = 0; kind < 4; ++kind) {
        SPskJointDesc joint(*main, "fuzz", kind);
        PskReadJointDescription(joint, text);
    }
    {
        CPskRagdoll ragdoll(*description, CMatMatrix43(CMatMatrix33::Identity, CMatVector3(0.0f, 50.0f, 0.0f)));
        for (int32_t step = 0; step < kSteps; ++step) {
            main->Update(1.0f / 60.0f);
            ragdoll.AreBodiesSleeping(1);
            for (const CPskActor* body : ragdoll.actors) {
                if (body == nullptr)
                    continue;
                const CMatVector3 linear = body->GetLinearVelocity();
                const CMatVector3 angular = body->GetAngularVelocity();
                for (float value : {linear.x, linear.y, linear.z, angular.x, angular.y, angular.z})
                    FuzzCheck(std::isfinite(value));
            }
        }
    }
    return 0;
}
