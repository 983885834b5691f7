// The product's registry name: the game reads its settings under
// "Software\Tovarin\" + this name, and the launcher writes them there.
#pragma once

inline constexpr const char* kClientProductKey = "FerrowindRekindledDemo";
