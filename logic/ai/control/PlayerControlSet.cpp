#include "logic/ai/control/PlayerControlSet.h"
