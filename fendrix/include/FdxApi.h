// What the effect library exports: one class, FdxManager. Everything else in
// the library is hidden, so the game's own base symbols never meet it.
#pragma once

#define FDX_API __attribute__((visibility("default")))
