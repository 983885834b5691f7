#include "logic/ai/ItemPhysicsLayout.h"

#include "physics/PskActorLayout.h"
#include "physics/PskMain.h"
#include "physics/PskMaterial.h"

namespace Logic::Kv {
namespace {

// The material of that name, made once per physics main object: a later
// combat finds it there instead of taking another reference.
CPskMaterial* FindOrCreateMaterial(CPskMain& main, const char* name)
{
    CPskMaterial* material = main.FindMaterial(name);
    return material != nullptr ? material : main.CreateMaterial(name);
}

}  // namespace

CPskActorLayout* CreateItemPhysicsLayout(CPskMain& main, int32_t type)
{
    if (type == 2) {
        CPskMaterial* material = FindOrCreateMaterial(main, "smokesphere");
        if (material == nullptr)
            return nullptr;
        material->SetStaticFriction(0.0f, 0.0f);
        material->SetDynamicFriction(0.0f, 0.0f);
        material->SetRestitution(0.0f);
        CPskActorLayout* layout = main.CreateActorLayout("smokesphere", true, false, 5);
        if (layout == nullptr)
            return nullptr;
        layout->AddSphere(material, 8.0f, CMatMatrix43::Identity);
        layout->SetMass(0.0001f);
        return layout;
    }
    if (type == 6) {
        CPskMaterial* material = FindOrCreateMaterial(main, "grenade");
        if (material == nullptr)
            return nullptr;
        material->SetStaticFriction(0.3f, 0.3f);
        material->SetDynamicFriction(0.1f, 0.1f);
        material->SetRestitution(0.2f);
        CPskActorLayout* layout = main.CreateActorLayout("grenade", false, false, 1);
        if (layout == nullptr)
            return nullptr;
        layout->AddCapsule(material, 0.5f, 1.0f, CMatMatrix43::Identity);
        layout->SetMass(10.0f);
        return layout;
    }
    return nullptr;
}

}  // namespace Logic::Kv
