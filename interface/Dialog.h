// The conversations of the dialog window: hiring a mercenary over a video
// call, talking with a quest giver about his quest, and recruiting a
// character of the level into a squad. Each is a small state machine that
// decides its lines and answers from the game rules, speaks through the
// game's voices and applies its outcome to the rules. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace Game::Kv {
class CSystem;
}

namespace Logic::Kv {
class CQuestState;
class CSystem;
class CWorld;
class CWorldCharacter;
}  // namespace Logic::Kv

namespace Client::Interface {

class CCharacterPreview;
class CDesktop;
class CGameVoices;

// A row of the mercenary voice events: the event, the portrait's gesture and
// the base of the line's character text for even and odd variants.
struct SDialogVoiceEvent {
    int32_t event;
    int32_t gesture;
    uint32_t evenText;
    uint32_t oddText;
};
inline constexpr uint32_t kDialogVoiceEventCount = 15;
extern const SDialogVoiceEvent kDialogVoiceEvents[kDialogVoiceEventCount];
// Quest text n is text (base n + quest id) of the quest texts.
inline constexpr uint32_t kDialogQuestTextCount = 25;
extern const uint32_t kDialogQuestTextBases[kDialogQuestTextCount];
// The gestures of quest lines 0 to 6.
inline constexpr uint32_t kDialogQuestLineCount = 7;
extern const int32_t kDialogQuestLineGestures[kDialogQuestLineCount];
// Recruiting text n is character text (base n + the character's text offset).
inline constexpr uint32_t kDialogRecruitTextCount = 5;
extern const uint32_t kDialogRecruitTextBases[kDialogRecruitTextCount];

// The character's text offset for a recruiting talk ("TextIndex").
int32_t RecruitTextOffset(const Logic::Kv::CWorldCharacter& character);

class CDialog {
public:
    enum EText : uint32_t { kName = 0, kSpoken, kStatus, kTextCount };
    static constexpr const char* kNobody = "<nobody>";

    CDialog(CDesktop& desktop, Game::Kv::CSystem* game, CCharacterPreview& preview);
    virtual ~CDialog() = default;
    CDialog(const CDialog&) = delete;
    CDialog& operator=(const CDialog&) = delete;

    // False when the window must close.
    virtual bool OnChoice(uint32_t answer) = 0;
    // Back to the first phase.
    virtual void Start() = 0;
    virtual void Update(float dt) = 0;

    // Resets the talk to the character and starts it.
    void Begin(const Logic::Kv::CWorldCharacter& character);

    CDesktop& desktop;
    Game::Kv::CSystem* game;
    CCharacterPreview& preview;
    CGameVoices* voices = nullptr;
    // The voice id ("VoiceType"), which keys the voices and the spoken lines;
    // -1 for none.
    int32_t mercenaryId = -1;
    std::string name = kNobody;
    // An answer is offered exactly when its text is not empty.
    std::array<std::u16string, 2> answers;
    bool answered = false;
    bool videoCall = false;
    float runningTime = 0.0f;
    std::array<std::u16string, kTextCount> texts;
    std::array<bool, kTextCount> shown{};

protected:
    // Plays the voice event's row; the line's length, 0 when the event has
    // no row or there is no mercenary, negative without a voice.
    float PlayEvent(int32_t event, int32_t variant);
    // Stores the line's gesture and length on the portrait.
    void Gesture(int32_t gesture, float length);
    void ClearAnswers();
    std::u16string MainText(uint32_t id) const;
    std::u16string CharText(uint32_t id) const;
    Logic::Kv::CSystem* Rules() const;
    Logic::Kv::CWorld* World() const;
};

class CDialogHiring : public CDialog {
public:
    static constexpr float kRingTime = 2.5f;
    static constexpr float kPatience = 11.0f;
    static constexpr float kHangUpDelay = 2.5f;

    CDialogHiring(CDesktop& desktop, Game::Kv::CSystem* game, CCharacterPreview& preview);

    bool OnChoice(uint32_t answer) override;
    void Start() override;
    void Update(float dt) override;

    // 0 and 1 ringing, 2 answered, 3 hung up.
    int32_t phase = 0;
    int32_t offerState = 0;
    int32_t impatience = 0;
    float impatienceTimer = 0.0f;
    float hangUpTimer = -1.0f;
    bool contract = false;

private:
    void EnterPhase(int32_t next);
    void Refuse(int32_t event, int32_t variant);
    void Hire();
    // The position (0 or 1) of the first hired name in the relation list
    // (0 hates, 1 dislikes, 2 likes); -1 for none.
    int32_t HiredNameIn(const Logic::Kv::CWorldCharacter& character, uint32_t list) const;
    Logic::Kv::CWorldCharacter* Character() const;
};

class CDialogQuest : public CDialog {
public:
    static constexpr float kStartDelay = 0.2f;

    CDialogQuest(CDesktop& desktop, Game::Kv::CSystem* game, CCharacterPreview& preview);

    bool OnChoice(uint32_t answer) override;
    void Start() override;
    void Update(float dt) override;
    // After Begin: the quest entry and the id of the mercenary who talks.
    void SetUp(Logic::Kv::CQuestState& entry, int32_t talker);

    int32_t phase = 0;
    // 0 the quest offered, 1 its completion, 2 not yet done, 3 not ready.
    int32_t talkKind = 0;
    int32_t lineCounter = 0;
    int32_t talkerId = -1;
    int32_t questId = -1;
    int32_t lineCount = 0;
    Logic::Kv::CQuestState* entry = nullptr;

private:
    void EnterPhase(int32_t next);
    std::u16string QuestText(uint32_t index) const;
    void PlayLine(int32_t line, int32_t variant);
};

class CDialogRecruiting : public CDialog {
public:
    static constexpr float kStartDelay = 0.4f;

    CDialogRecruiting(CDesktop& desktop, Game::Kv::CSystem* game, CCharacterPreview& preview);

    bool OnChoice(uint32_t answer) override;
    void Start() override;
    void Update(float dt) override;
    // After Begin: the mercenary who talks and the character's text offset.
    void SetUp(const std::string& talker, int32_t offset);

    int32_t phase = 0;
    int32_t textOffset = 0;
    std::string talkerName;

private:
    void EnterPhase(int32_t next);
    std::u16string RecruitText(uint32_t index) const;
};

}  // namespace Client::Interface
