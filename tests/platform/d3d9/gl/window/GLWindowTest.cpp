// The OpenGL back end on an SDL window of an X server (xvfb-run).
#include "tests/platform/d3d9/gl/GLTestDevice.h"

namespace gltest {
namespace {

TEST(GLWindowTest, Placeholder) {}

}  // namespace
}  // namespace gltest
