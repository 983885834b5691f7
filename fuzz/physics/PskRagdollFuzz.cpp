// Ragdoll descriptions from outside, with the joint entries of their
// joints: any text reads without a hang or a read outside it, and the
// description it gives makes a ragdoll that steps and goes again.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "physics/PskMain.h"
#include "physics/PskRagdoll.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CPskMain* main = PskCreateMain(CMatVector3(0.0f, -92.0f, 0.0f));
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
        main->Update(1.0f / 60.0f);
        ragdoll.AreBodiesSleeping(1);
    }
    return 0;
}
