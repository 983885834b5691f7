// Physics layout scripts from outside, through the reader that fills actor
// layouts: any text ends reading without a hang or a read outside it, and
// the layout it leaves is a valid input to the engine.
#include <cstddef>
#include <cstdint>
#include <string>

#include "physics/PskActor.h"
#include "physics/PskActorLayout.h"
#include "physics/PskMain.h"
#include "physics/PskMaterial.h"
#include "physics/PskScript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CPskMain* main = [] {
        CPskMain* made = PskCreateMain(CMatVector3(0.0f, -92.0f, 0.0f));
        made->CreateMaterial("wood");
        return made;
    }();
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const bool isStatic : {false, true}) {
        CPskActorLayout* layout = main->CreateActorLayout("fuzz", isStatic, false, PSK_GROUP_CODE_DEFAULT);
        PskReadLayoutScript(*main, *layout, text);
        if (layout->IsValid()) {
            CPskActor* actor = main->CreateActor(layout, CMatMatrix43::Identity);
            if (actor != nullptr) {
                main->Update(1.0f / 60.0f);
                actor->Release();
            }
        }
        layout->Release();
    }
    return 0;
}
