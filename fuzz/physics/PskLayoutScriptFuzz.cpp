// Physics layout scripts from outside, through the reader that fills actor
// layouts: any text ends reading without a hang or a read outside it, and
// the layout it leaves is a valid input to the engine. Bullet, which steps
// the actor, is not built for the fuzzer: after a step the actor's
// velocities must still be finite.
// fuzz max_len: 65536
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "physics/PskActor.h"
#include "physics/PskActorLayout.h"
#include "physics/PskMain.h"
#include "physics/PskMaterial.h"
#include "physics/PskScript.h"
#include "fuzz/FuzzSupport.h"
#include "tools/ToolPhysicsScripts.h"
#include "fuzz/FuzzScriptSyntax.h"

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    const SToolVec3 turn{0, 45, 90};
    const std::vector<std::string> layouts = {
        CToolLayoutScript().Material("wood", 0.5f, 0.4f, 0.2f).Box("wood", {0, 1, 0}, {1, 1, 2}, &turn).Text(),
        CToolLayoutScript()
            .Material("wood", 0.5f, 0.4f, 0.2f)
            .Sphere("wood", {0, 0, 0}, 0.5f)
            .Capsule("wood", {0, 1, 0}, 0.25f, 1)
            .Mass(12)
            .MassPosition({0, 0.5f, 0})
            .Damping(0.1f, 0.2f)
            .FreezeAxis(1)
            .UserData(7)
            .Kinematic()
            .Text(),
        CToolLayoutScript()
            .Line("/* comment */ material ('iron') { anisotropy 0 0 1 disableFriction staticFriction 0.4 -1 }")
            .Line("box (\"iron\", 1,2,3, 1 1 1) // commas inside a vector")
            .Line("density 3 wheel gears reference")
            .Text(),
    };
    for (size_t i = 0; i < layouts.size(); ++i)
        seeds.Add("layout" + std::to_string(i), layouts[i]);
}

void FuzzWriteDictionary(CFuzzDictionary& dictionary)
{
    FuzzKeywordDictionary(dictionary, "Keywords of layout scripts and material blocks.", PskLayoutScriptKeywordTables());
    FuzzScriptSyntaxDictionary(dictionary);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CPskMain* main = [] {
        CPskMain* made = PskCreateMain(CMatVector3(0.0f, -92.0f, 0.0f));
        made->CreateMaterial("wood");
        return made;
    }();
    if (size > FUZZ_MAX_LEN)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const bool isStatic : {false, true}) {
        CPskActorLayout* layout = main->CreateActorLayout("fuzz", isStatic, false, PSK_GROUP_CODE_DEFAULT);
        PskReadLayoutScript(*main, *layout, text);
        if (layout->IsValid()) {
            CPskActor* actor = main->CreateActor(layout, CMatMatrix43::Identity);
            if (actor != nullptr) {
                main->Update(1.0f / 60.0f);
                const CMatVector3 linear = actor->GetLinearVelocity();
                const CMatVector3 angular = actor->GetAngularVelocity();
                for (float value : {linear.x, linear.y, linear.z, angular.x, angular.y, angular.z})
                    FuzzCheck(std::isfinite(value));
                actor->Release();
            }
        }
        layout->Release();
    }
    return 0;
}
