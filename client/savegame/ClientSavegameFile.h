// A savegame file as the game writes and reads it: the client's format
// byte, the visual part and the logic part. Kept apart from the client
// system so that the game's load and its fuzz target read files the same
// way.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class CBaseStreamIn;
class CBaseStreamOut;
class CFsFileInput;

namespace Logic::Kv {
class CSystem;
}

namespace Visual::Kv {
class CSystem;
}

namespace Client {

constexpr uint8_t kSavegameFormat = 1;

// The file at path, opened optional, when it is there and starts with the
// client's byte, positioned after it; else null, logged. Nothing of the
// running game is touched, so a refused file leaves it as it was.
std::unique_ptr<CFsFileInput> OpenSavegameFile(const std::string& path);

// The parts after the format byte; without a visual system its byte is
// skipped. False when the rules refused their part.
bool ReadSavegameParts(CBaseStreamIn& stream, Visual::Kv::CSystem* visual, Logic::Kv::CSystem& rules);

// The whole file's content, format byte first.
bool WriteSavegameParts(CBaseStreamOut& stream, const Visual::Kv::CSystem* visual, Logic::Kv::CSystem& rules);

}  // namespace Client
