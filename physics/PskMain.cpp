/*
 * Keeps the physics singleton pointer and makes the engine-backed object, which becomes the
 * singleton only through SetInstance.
 */
#include "physics/PskMain.h"

#include "physics/PskMainNX.h"

#include <new>

namespace {

CPskMain* physicsSingleton = nullptr;

}  // namespace

CPskMain::~CPskMain()
{
    // Destroying an object that was not installed leaves the singleton alone.
    if (physicsSingleton == this)
        physicsSingleton = nullptr;
}

CPskMain* CPskMain::GetInstance()
{
    return physicsSingleton;
}

bool CPskMain::SetInstance(CPskMain* main)
{
    if (physicsSingleton != nullptr)
        return false;
    physicsSingleton = main;
    return true;
}

CPskMain* PskCreateMain(const CMatVector3& gravity)
{
    return new (std::nothrow) CPskMainNX(gravity);
}
