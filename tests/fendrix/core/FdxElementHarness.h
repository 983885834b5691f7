// What an element kind's test stands on: a manager over the recording host,
// an effect template with no elements of its own (its file is missing) as
// the owner of the templates under test, and an effect of it that announces
// elements to a recording responder.
#pragma once

#include "base/BaseMemoryStream.h"
#include "fendrix/core/FdxEffect.h"
#include "fendrix/core/FdxEffectTemplate.h"
#include "fendrix/core/FdxManager.h"
#include "tests/fendrix/support/FdxRecordingHost.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

struct SFdxElementHarness {
    explicit SFdxElementHarness(uint32_t flags = 0, float scale = 1.0f)
        : manager(new CFdxManager(host, flags, scale)),
          owner(static_cast<CFdxEffectTemplate*>(manager->CreateEffectTemplate("missing.fxb", &templateResponder))),
          effect(new CFdxEffect(owner, &effectResponder))
    {
    }
    ~SFdxElementHarness()
    {
        effect->Release();
        owner->Release();
        manager->Release();
    }
    SFdxElementHarness(const SFdxElementHarness&) = delete;
    SFdxElementHarness& operator=(const SFdxElementHarness&) = delete;

    CFdxRecordingHost host;
    CFdxRecordingTemplateResponder templateResponder;
    CFdxRecordingEffectResponder effectResponder;
    CFdxManager* manager;
    CFdxEffectTemplate* owner;
    CFdxEffect* effect;
};

// A template of the kind read from a whole record for the harness's owner.
template <class TTemplate>
std::unique_ptr<TTemplate> FdxReadWhole(SFdxElementHarness& harness, const std::vector<uint8_t>& bytes,
                                        const char* name, float fileScale = 1.0f)
{
    CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, false);
    auto made = std::make_unique<TTemplate>(harness.owner, name, stream, fileScale);
    EXPECT_TRUE(made->IsValid());
    EXPECT_EQ(0u, stream.Available());
    return made;
}

// The element a template makes for the harness's effect, owned, as its kind.
template <class TElement, class TTemplate>
std::unique_ptr<TElement> FdxMakeElement(SFdxElementHarness& harness, TTemplate& made)
{
    return std::unique_ptr<TElement>(static_cast<TElement*>(made.CreateElement(harness.effect)));
}
