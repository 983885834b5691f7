// What the camera tests share: the scripted input service as a scope, a
// cursor that records what it is asked to show and hold, and height grids
// laid out by the level writer.
#pragma once

#include "base/BaseMemoryStream.h"
#include "game/Cursor.h"
#include "tests/support/ScriptedInput.h"
#include "tools/visual/ToolHeightfield.h"
#include "visual/VisHeightfield.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace cameratest {

using testinput::CScriptedInput;

// The service is a singleton: one at a time, released at the end.
struct SInputScope {
    SInputScope() : input(new CScriptedInput) {}
    ~SInputScope() { input->Release(); }
    SInputScope(const SInputScope&) = delete;
    SInputScope& operator=(const SInputScope&) = delete;
    CScriptedInput* input;
};

class CRecordingCursor : public Game::Kv::CCursor {
public:
    void SetCursor(int32_t shape) override { shapes.push_back(shape); }
    void SetLocked(bool on) override { locks.push_back(on); }
    void SetHidden(bool) override {}

    std::vector<int32_t> shapes;
    std::vector<bool> locks;
};

// A grid of width x rows samples over the rectangle, read back through the
// level's reader.
inline std::unique_ptr<Visual::CHeightfield> MakeHeightfield(uint32_t width, uint32_t rows, float originX,
                                                             float originZ, float sizeX, float sizeZ,
                                                             const std::function<float(float, float)>& heightAt)
{
    const std::vector<uint8_t> bytes =
        Tools::HeightfieldBytes(Tools::HeightfieldGrid(width, rows, originX, originZ, sizeX, sizeZ, heightAt));
    CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, false);
    return std::make_unique<Visual::CHeightfield>(stream);
}

}  // namespace cameratest
