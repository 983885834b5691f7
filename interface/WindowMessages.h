// The thread's window messages drained without blocking. The intro and both
// loading screens call it while they hold the frame loop.
#pragma once

namespace Client {
void PumpWindowMessages();
}
