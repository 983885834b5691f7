#include "input/CntrlMain.h"

CCntrlMain* CCntrlMain::instance = nullptr;

CCntrlMain::CCntrlMain() : state{}, controllers{}
{
    instance = this;
}

CCntrlMain::~CCntrlMain()
{
    for (CCntrlController*& controller : controllers) {
        delete controller;
        controller = nullptr;
    }
    if (instance == this)
        instance = nullptr;
}

void CCntrlMain::Release()
{
    delete this;
}

void CCntrlMain::DestroyInstance()
{
    delete this;
}

bool CCntrlMain::SetController(int32_t index, CCntrlController* controller)
{
    if (index < 0 || index >= kControllerCount)
        return false;
    if (controllers[index] != controller)
        delete controllers[index];
    controllers[index] = controller;
    return true;
}

void CCntrlMain::UpdateControllers()
{
    for (int32_t i = 0; i < kControllerCount; ++i) {
        if (controllers[i] != nullptr)
            controllers[i]->Update(state + kStateControllers + i * kControllerBlockSize);
    }
}
