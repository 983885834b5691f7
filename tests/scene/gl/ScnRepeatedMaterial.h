// A material of the frame tests that forwards to another and runs a step
// of the test's own (repeating the draw in the reference renderer) before
// the inner material ends; it may be given a layer of its own.
#pragma once

#include <functional>
#include <utility>

#include "materials/DspMaterial.h"

namespace scntest {

class CRepeatedMaterial final : public CDspMaterial {
public:
    CRepeatedMaterial(CDspMaterial& inner, std::function<void()> repeat) : inner(inner), repeat(std::move(repeat))
    {
        flagWord = inner.flagWord;
        stateWord = inner.stateWord;
        blendClass = inner.GetBlendMode();
        layer = inner.GetLayerMask();
    }
    bool NextPass(CDspView& view, const CDspContext& context, uint32_t pass) override
    {
        return inner.NextPass(view, context, pass);
    }
    void EndRender(uint32_t value, bool extraPasses) override
    {
        if (repeat) {
            repeat();
        }
        inner.EndRender(value, extraPasses);
    }
    uint16_t GetTypeId() const override { return inner.GetTypeId(); }
    uint32_t GetBlendMode() const override { return inner.GetBlendMode(); }
    uint32_t GetLayerMask() const override { return layer; }
    uint32_t Begin(CDspView& view, const CDspContext& context, const void* data) override
    {
        return inner.Begin(view, context, data);
    }
    CDspMaterial& inner;
    std::function<void()> repeat;
    uint32_t layer;
};

}  // namespace scntest
