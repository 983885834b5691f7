// What the camera tests share: an input service whose keys, buttons, motion
// and wheel a test scripts poll by poll, a cursor that records what it is
// asked to show and hold, and height grids laid out by the level writer.
#pragma once

#include "base/BaseMemoryStream.h"
#include "game/Cursor.h"
#include "input/CntrlMain.h"
#include "tools/visual/ToolHeightfield.h"
#include "visual/VisHeightfield.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace cameratest {

// 1 in the poll a key went down, counting up while held, -1 in the poll it
// went up, 0 while up.
inline int32_t NextState(int32_t state, bool down)
{
    if (down)
        return state > 0 ? state + 1 : 1;
    return state > 0 ? -1 : 0;
}

class CScriptedInput : public CCntrlMain {
public:
    void Update() override
    {
        for (int32_t i = 0; i < kKeyCount; ++i)
            state[kStateKeys + i] = NextState(state[kStateKeys + i], keyDown[i]);
        for (int32_t i = 0; i < kButtonCount; ++i)
            state[kStateButtons + i] = NextState(state[kStateButtons + i], buttonDown[i]);
        state[kStateMotionX] = motionX;
        state[kStateMotionY] = motionY;
        state[kStateWheel] = wheel;
    }
    void SetMouseScale(float) override {}
    void SetActive(bool) override {}
    void SetClientSize(int32_t, int32_t) override {}
    void SetCursorOffset(int32_t, int32_t) override {}
    void SetScreenCursor(bool) override {}
    bool IsActive() const override { return true; }
    void SetDoubleClickTime(float) override {}
    void SetIntegerSetting(int32_t) override {}

    bool keyDown[kKeyCount] = {};
    bool buttonDown[kButtonCount] = {};
    int32_t motionX = 0;
    int32_t motionY = 0;
    int32_t wheel = 0;
};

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
