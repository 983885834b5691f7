#include "display/DspMaterialHandler.h"

#include "display/DspEngine.h"
#include "display/DspMain.h"

CDspMaterialHandler::CDspMaterialHandler(const char* name) : name_(name ? name : "")
{
    if (CDspMain* display = DspEngine().display) {
        index_ = display->HandlerTable().Add(this);
    }
}

CDspMaterialHandler::~CDspMaterialHandler()
{
    CDspMain* display = DspEngine().display;
    if (display && index_ >= 0 && display->HandlerTable().Get(index_) == this) {
        display->HandlerTable().Remove(index_);
    }
}
