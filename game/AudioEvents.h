// The positional sound events of the tactical level: one sound per loaded
// file, heard only within the row's distance of the listener.
#pragma once

#include "game/AudioTables.h"
#include "math/MatVector.h"

#include <array>
#include <cstdint>
#include <vector>

class CSndSound;
class CSndSoundTemplate;

namespace Game::Kv {

class CAudioEvents {
public:
    CAudioEvents();
    virtual ~CAudioEvents();
    CAudioEvents(const CAudioEvents&) = delete;
    CAudioEvents& operator=(const CAudioEvents&) = delete;

    void SetListenerPosition(const CMatVector3& position) { listener = position; }
    bool PlayEvent(int32_t row, const CMatVector3& position);
    void StopAll();

    const std::vector<CSndSound*>& Sounds(int32_t row) const { return rows[size_t(row)].sounds; }

private:
    struct SRow {
        std::vector<CSndSoundTemplate*> templates;  // counted
        std::vector<CSndSound*> sounds;             // owned
    };

    CMatVector3 listener;
    std::array<SRow, AUDIO_SOUND_EVENTS> rows;
};

} // namespace Game::Kv
