// The checked vector read of the logic section (the scalar, count and
// string reads are the base's BaseReadChecked family).
#pragma once

#include "base/BaseStream.h"
#include "math/MatVector.h"

namespace Logic {

bool LogicReadVector(CBaseStreamIn& stream, CMatVector3& value);

}  // namespace Logic
