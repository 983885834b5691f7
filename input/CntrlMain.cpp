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

void CCntrlMain::UpdateControllers()
{
    for (int32_t i = 0; i < kControllerCount; ++i) {
        if (controllers[i] != nullptr)
            controllers[i]->Update(state + kStateControllers + i * kControllerBlockSize);
    }
}
