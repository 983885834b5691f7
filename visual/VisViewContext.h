// What the world view hands everything it collects render items from for
// one scene list: two copies of its environment context (render passes 10
// and 11) and whether the list is the water reflection's.
#pragma once

#include <cstdint>

#include "display/DspContext.h"

namespace Visual {

struct SViewContext {
    static constexpr int32_t kFirstPass = 10;
    static constexpr int32_t kSecondPass = 11;

    SViewContext() { SetPasses(); }
    // Both contexts copied from the world view's, then given their passes.
    SViewContext(const CDspContext& environment, bool isReflection) : reflection(isReflection ? 1 : 0)
    {
        contexts[0] = environment;
        contexts[1] = environment;
        SetPasses();
    }

    void SetPasses()
    {
        contexts[0].SetRenderPass(kFirstPass);
        contexts[1].SetRenderPass(kSecondPass);
    }
    bool IsReflection() const { return reflection != 0; }

    CDspContext contexts[2];
    int32_t reflection = 0;
};

}  // namespace Visual
