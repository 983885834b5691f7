// Hooks for tests: lose and restore the device, read the call, validation and
// draw records, list live objects. Not for game code.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/d3d9/core/D3D9Device.h"
#include "platform/d3d9/core/D3D9Log.h"

namespace platform::d3d9::test {

// The core device behind an interface; null for anything else.
CD3D9Device* DeviceOf(IDirect3DDevice9* device);

// Puts the device in the lost state, as losing the display would.
void LoseDevice(IDirect3DDevice9* device);
// Lets a lost device be reset: TestCooperativeLevel answers DEVICENOTRESET.
void AllowReset(IDirect3DDevice9* device);

// One line per call, oldest first; the factory and its devices share one log.
std::vector<std::string> CallLog(IDirect3D9* d3d);
std::vector<std::string> CallLog(IDirect3DDevice9* device);
std::vector<std::string> ValidationErrors(IDirect3DDevice9* device);
std::vector<std::string> ValidationWarnings(IDirect3DDevice9* device);
std::vector<DrawSnapshot> Draws(IDirect3DDevice9* device);
void ClearLogs(IDirect3DDevice9* device);

// Names ("VertexBuffer#4") of the objects the device still keeps, in creation order.
std::vector<std::string> LiveObjects(IDirect3DDevice9* device);
// How many shader pairs the device keeps a draw rule for.
size_t KeptShaderPairings(IDirect3DDevice9* device);
// The id the records use for an object; 0 for null or a foreign object.
uint32_t ObjectId(IUnknown* object);

CD3D9Device::CursorState Cursor(IDirect3DDevice9* device);

// The bytes the device keeps for a texture's level and their row pitch,
// whatever the pool (a default-pool texture cannot be locked); null for a
// foreign texture or a level it does not have.
const uint8_t* StoredLevel(IDirect3DTexture9* texture, UINT level, UINT& pitch);

// `hook` runs after every draw the device records, until cleared with null.
void SetDrawHook(IDirect3DDevice9* device, std::function<void()> hook);

// A wrong frame on purpose: `substitute` may answer a texture a draw samples
// with another that the back end draws with instead. The device's state and
// records keep the original, so a reference repeating the draws sees the
// frame as it should be. Every device asks it, until cleared with null.
using TextureSubstitute = std::function<IDirect3DBaseTexture9*(IDirect3DDevice9*, IDirect3DBaseTexture9*)>;
void SetTextureSubstitute(TextureSubstitute substitute);
// What the device's back end draws with for `texture`.
CD3D9TextureBase* DrawnTexture(CD3D9Device* device, CD3D9TextureBase* texture);
// The same for a light: while the scale is not 1, the back end draws with
// every pixel program constant times `scale` (the lights and colours the
// programs take, dimmed or brightened); the device's state keeps them.
void SetPixelConstantScale(float scale);
float PixelConstantScale();
// The same for the vertex stage: while the scale is not 1, the back end
// draws with the x component of every vertex program constant times
// `scale` (a transform's first row or column: the geometry pressed along one
// axis); the device's state keeps them.
void SetVertexConstantScale(float scale);
float VertexConstantScale();
// And for the stencil: while not 0, the back end draws with the bits of
// `flipped` flipped in the stencil reference (a change by adding would move
// every count alike, marks and tests together, and leave the picture as it
// was); the device's state keeps the reference.
void SetStencilReferenceFlip(DWORD flipped);
DWORD StencilReferenceFlip();

}  // namespace platform::d3d9::test
