// The vertex shader a drawable kind's template holds: one use of the
// manager's shared instance, the variant last chosen for the template's
// feature flags, that variant's register map and its literal constants.
#pragma once

#include "fendrix/core/FdxManager.h"
#include "fendrix/include/FdxRenderElement.h"
#include "fendrix/shaders/FdxGeneratedShader.h"
#include "fendrix/shaders/FdxSharedShader.h"

#include <cstdint>

// The part that does not depend on the shader class.
class CFdxVertexShaderBinding {
public:
    CFdxVertexShaderBinding() = default;
    // A copied template takes its own use of the shader.
    CFdxVertexShaderBinding(const CFdxVertexShaderBinding&) = delete;
    CFdxVertexShaderBinding& operator=(const CFdxVertexShaderBinding&) = delete;

    // Chooses the variant for the flags and returns its handle; -1, no map
    // and no literals when no shader is held.
    int32_t Select(uint32_t featureFlags)
    {
        ForgetVariant();
        if (!shader)
            return -1;
        const int32_t handle = shader->GetShader(featureFlags, &literalCount, &literals);
        map = shader->GetCurrentRegisterMap();
        return handle;
    }

    // The register of a map entry; unused without a chosen variant.
    uint32_t Register(uint32_t entry) const { return map ? (*map)[entry] : kFdxRegisterUnused; }
    const SFdxShaderRegisterMap* GetMap() const { return map; }
    const SFdxShaderConstantDef* GetLiterals() const { return literals; }
    uint32_t GetLiteralCount() const { return literalCount; }

    // Hands on a record of `registers` registers from `firstRegister`; one
    // the variant has no register for, or past the description's room, is
    // dropped.
    static void AddConstant(SFdxRenderDescription& description, uint32_t firstRegister, uint32_t registers,
                            const float* data)
    {
        if (firstRegister == kFdxRegisterUnused ||
            description.vertexConstantCount >= SFdxRenderDescription::kMaxVertexConstants)
            return;
        SFdxShaderConstant& record = description.vertexConstants[description.vertexConstantCount++];
        record.firstRegister = firstRegister;
        record.count = uint8_t(registers);
        record.data = data;
    }

    // Writes a description's constant records by register map entry.
    class CConstantWriter {
    public:
        CConstantWriter(const CFdxVertexShaderBinding& binding, SFdxRenderDescription& description)
            : binding(binding), description(description)
        {
        }
        // A record of `registers` registers at the entry's register.
        void operator()(uint32_t entry, uint32_t registers, const float* data) const
        {
            AddConstant(description, binding.Register(entry), registers, data);
        }

    private:
        const CFdxVertexShaderBinding& binding;
        SFdxRenderDescription& description;
    };

    // Empties the description's constant records, starts them with the
    // variant's literals, one register each, and returns the writer of the
    // kind's own records.
    CConstantWriter StartConstants(SFdxRenderDescription& description) const
    {
        description.vertexConstantCount = 0;
        for (uint32_t i = 0; i < literalCount; ++i)
            AddConstant(description, literals[i].reg, 1, &literals[i].x);
        return CConstantWriter(*this, description);
    }

protected:
    void ForgetVariant()
    {
        map = nullptr;
        literals = nullptr;
        literalCount = 0;
    }

    CFdxGeneratedVertexShader* shader = nullptr;
    CFdxManager* manager = nullptr;

private:
    const SFdxShaderRegisterMap* map = nullptr;
    const SFdxShaderConstantDef* literals = nullptr;
    uint32_t literalCount = 0;
};

template <class TShader>
class CFdxKindVertexShader : public CFdxVertexShaderBinding {
public:
    CFdxKindVertexShader() = default;
    ~CFdxKindVertexShader() { Release(); }

    // Takes one use of the manager's instance, letting go of the one held
    // before; nothing without a manager.
    void Acquire(CFdxManager* owner)
    {
        Release();
        manager = owner;
        if (manager)
            shader = &CFdxSharedShader<TShader>::Acquire(*manager);
    }

    void Release()
    {
        if (manager)
            CFdxSharedShader<TShader>::Release(*manager);
        manager = nullptr;
        shader = nullptr;
        ForgetVariant();
    }
};
