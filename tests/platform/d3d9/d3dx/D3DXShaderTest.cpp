// D3DXAssembleShader as the shader pool calls it, and the ID3DXBuffer it
// answers with.
#include "platform/d3d9/d3dx/D3DXShader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

const char kVertexText[] =
    "vs_3_0\n"
    "dcl_position v0\n"
    "dcl_position o0\n"
    "m4x4 o0, v0, c0\n";

uint32_t TokenAt(LPD3DXBUFFER buffer, size_t index)
{
    const auto* bytes = static_cast<const uint8_t*>(buffer->GetBufferPointer());
    return uint32_t(bytes[4 * index]) | (uint32_t(bytes[4 * index + 1]) << 8) |
           (uint32_t(bytes[4 * index + 2]) << 16) | (uint32_t(bytes[4 * index + 3]) << 24);
}

TEST(D3DXAssembleShader, AssemblesAsTheShaderPoolCallsIt)
{
    LPD3DXBUFFER code = nullptr;
    ASSERT_EQ(S_OK, D3DXAssembleShader(kVertexText, UINT(std::strlen(kVertexText)), nullptr, nullptr,
                                       D3DXSHADER_DEBUG, &code, nullptr));
    ASSERT_NE(nullptr, code);
    // version, two dcl of 3 tokens, m4x4 of 4 tokens, end
    ASSERT_EQ(4u * 12u, code->GetBufferSize());
    EXPECT_EQ(0xFFFE0300u, TokenAt(code, 0));
    EXPECT_EQ(0x03000014u, TokenAt(code, 7));
    EXPECT_EQ(0x0000FFFFu, TokenAt(code, 11));
    EXPECT_EQ(0u, code->Release());
}

TEST(D3DXAssembleShader, FailureAnswersAnErrorAndTheMessageOnlyWhenAsked)
{
    const std::string text = std::string(kVertexText) + "mov r0, r99\n";
    LPD3DXBUFFER code = reinterpret_cast<LPD3DXBUFFER>(uintptr_t(1));
    EXPECT_EQ(D3DXERR_INVALIDDATA,
              D3DXAssembleShader(text.c_str(), UINT(text.size()), nullptr, nullptr, D3DXSHADER_DEBUG, &code, nullptr));
    EXPECT_EQ(nullptr, code);

    LPD3DXBUFFER messages = nullptr;
    EXPECT_TRUE(FAILED(
        D3DXAssembleShader(text.c_str(), UINT(text.size()), nullptr, nullptr, 0, &code, &messages)));
    ASSERT_NE(nullptr, messages);
    const std::string message(static_cast<const char*>(messages->GetBufferPointer()));
    EXPECT_EQ(messages->GetBufferSize(), message.size() + 1);
    EXPECT_EQ(0u, message.find("line 5: ")) << message;
    EXPECT_NE(std::string::npos, message.find("r99")) << message;
    messages->Release();
}

TEST(D3DXAssembleShader, ArgumentChecks)
{
    LPD3DXBUFFER code = nullptr;
    EXPECT_EQ(platform::d3dx::InvalidCall, D3DXAssembleShader(nullptr, 0, nullptr, nullptr, 0, &code, nullptr));
    EXPECT_EQ(platform::d3dx::InvalidCall,
              D3DXAssembleShader(kVertexText, UINT(std::strlen(kVertexText)), nullptr, nullptr, 0, nullptr, nullptr));
    const D3DXMACRO defines[] = {{"LIGHTS", "2"}, {nullptr, nullptr}};
    EXPECT_EQ(E_NOTIMPL, D3DXAssembleShader(kVertexText, UINT(std::strlen(kVertexText)), defines, nullptr, 0, &code,
                                            nullptr));
    const D3DXMACRO none[] = {{nullptr, nullptr}};
    EXPECT_EQ(S_OK,
              D3DXAssembleShader(kVertexText, UINT(std::strlen(kVertexText)), none, nullptr, 0, &code, nullptr));
    code->Release();
    // The length bounds the text: a cut after the dcl lines leaves no position write.
    EXPECT_EQ(D3DXERR_INVALIDDATA, D3DXAssembleShader(kVertexText, 39, nullptr, nullptr, 0, &code, nullptr));
}

TEST(ID3DXBuffer, ReferenceCountsAndInterfaces)
{
    LPD3DXBUFFER buffer = nullptr;
    ASSERT_EQ(S_OK, D3DXCreateBuffer(16, &buffer));
    EXPECT_EQ(16u, buffer->GetBufferSize());
    const auto* bytes = static_cast<const uint8_t*>(buffer->GetBufferPointer());
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(0, bytes[i]);
    }
    void* object = nullptr;
    EXPECT_EQ(S_OK, buffer->QueryInterface(IID_ID3DXBuffer, &object));
    EXPECT_EQ(buffer, object);
    EXPECT_EQ(S_OK, buffer->QueryInterface(IID_IUnknown, &object));
    const IID other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    EXPECT_EQ(E_NOINTERFACE, buffer->QueryInterface(other, &object));
    EXPECT_EQ(nullptr, object);
    EXPECT_EQ(E_POINTER, buffer->QueryInterface(IID_IUnknown, nullptr));
    EXPECT_EQ(4u, buffer->AddRef());
    EXPECT_EQ(3u, buffer->Release());
    EXPECT_EQ(2u, buffer->Release());
    EXPECT_EQ(1u, buffer->Release());
    EXPECT_EQ(0u, buffer->Release());

    ASSERT_EQ(S_OK, D3DXCreateBuffer(0, &buffer));
    EXPECT_EQ(0u, buffer->GetBufferSize());
    buffer->Release();
    EXPECT_EQ(platform::d3dx::InvalidCall, D3DXCreateBuffer(4, nullptr));
}

} // namespace
