/*
 * Runs three kinds of conversation as state machines on a common base. Begin resets the shared
 * fields to a character and calls the derived Start; quest and recruiting talks then need SetUp
 * for their own data. The owner advances runningTime and calls Update, which moves phases by time,
 * while OnChoice moves them by the player's answers. EnterPhase turns a new phase into answers,
 * texts, voice lines and gestures, which the owner reads back from the public fields. Outcomes
 * reach the game rules in Hire and in the OnChoice of the other two talks.
 */
#include "interface/Dialog.h"

#include "base/BaseFormat.h"
#include "base/BaseString.h"
#include "game/KvSystem.h"
#include "interface/CharacterPreview.h"
#include "interface/Desktop.h"
#include "interface/GameVoices.h"
#include "interface/InterfaceHelpers.h"
#include "interface/PlayerCharacter.h"
#include "logic/System.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/World.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldFinances.h"
#include "logic/world/WorldQuestDefinitions.h"
#include "logic/world/WorldQuestManager.h"
#include "logic/world/WorldTroopManager.h"

namespace Client::Interface {

// The voice id is added to the text base: event 30 with variant 1 and voice id 4 shows character
// text 1624 + 4 = 1628. Events 31 and 32 have no odd base, so they must be played with an even
// variant or -1, as the hiring talk does.
const SDialogVoiceEvent kDialogVoiceEvents[kDialogVoiceEventCount] = {
    {21, 6, 614, 614},   {31, 8, 3926, 0},    {32, 8, 3825, 0},    {23, 8, 1220, 1220}, {24, 9, 1018, 1018},
    {25, 9, 715, 715},   {26, 8, 816, 816},   {27, 8, 917, 917},   {28, 9, 1119, 1119}, {30, 8, 1523, 1624},
    {33, 9, 1725, 1826}, {34, 7, 1321, 1422}, {35, 7, 2430, 2430}, {36, 9, 2229, 2229}, {37, 6, 2028, 2028}};

// Indexes 0 to 5 are the offer's lines, 12 to 17 the matching accepting answers and 18 to 23 the
// declining ones; the rest are single replies. The bases lie 51 apart when sorted, so quest ids 0
// to 50 stay inside their own block.
const uint32_t kDialogQuestTextBases[kDialogQuestTextCount] = {
    1174, 1327, 1480, 1633, 1786, 1939, 2143, 2194, 2092, 2245, 2398, 2347, 1225,
    1378, 1531, 1684, 1837, 1990, 1276, 1429, 1582, 1735, 1888, 2041, 2296};

// By line: 0 offer, 1 not fulfilled yet, 2 accepted, 3 declined, 4 ready to complete, 5 completed,
// 6 conditions not met.
const int32_t kDialogQuestLineGestures[kDialogQuestLineCount] = {6, 8, 7, 9, 7, 6, 9};

const uint32_t kDialogRecruitTextBases[kDialogRecruitTextCount] = {2028, 2430, 2229, 2832, 2631};

namespace {

// Main texts.
constexpr uint32_t kStatusTextBase = 1200;
constexpr uint32_t kAnswerAccept = 1195, kAnswerHangUp = 1196, kAnswerClose = 1197, kAnswerGoOn = 1198;
constexpr uint32_t kArrivalText = 1206, kEarlyArrivalText = 1207;
constexpr uint32_t kQuestAnswerEnd = 491;
constexpr size_t kContractTextLimit = 511;
constexpr int32_t kHoursUntilArrival = 36, kEarlyArrivalHours = 12;
constexpr int32_t kHangUpSound = 10;

constexpr int32_t kHiringCamera = 2, kTalkCamera = 3;
constexpr int32_t kIdleKind = 0, kImpatientKind = 2;

// These values are looked up in the event column of kDialogVoiceEvents. One without a row there
// makes PlayEvent return 0 and leave the spoken text as it was.
enum EHiringEvent : int32_t {
    kEventAnswer = 21,
    kEventRefuse = 24,
    kEventImpatient1 = 25,
    kEventImpatient2 = 26,
    kEventImpatient3 = 27,
    kEventHired = 28,
    kEventHates = 30,
    kEventTooLittleProgress = 31,
    kEventTooManyDead = 32,
    kEventDislikes = 33,
    kEventLikes = 34,
};
enum ERecruitEvent : int32_t { kEventRecruitAccepted = 35, kEventRecruitDeclined = 36, kEventRecruitGreeting = 37 };
// The values are positions in the character template's relations, two names to a list, so they
// cannot be renumbered alone.
enum ERelationList : uint32_t { kHates = 0, kDislikes = 1, kLikes = 2 };

constexpr uint32_t kRecruitGreeting = 0, kRecruitAccepted = 1, kRecruitDeclined = 2, kRecruitYes = 3, kRecruitNo = 4;
// The template value that holds a character's text offset ("TextIndex").
constexpr int32_t kTextIndexValue = 19;

// A living character of the mercenaries' faction may be hired.
bool MayBeHired(const Logic::Kv::CWorldCharacter& character)
{
    return character.GetFaction() == Logic::Kv::FACTION_MERCENARIES &&
           (character.GetFlags() & Logic::Kv::CWorldCharacter::FLAG_DEAD) == 0;
}

}  // namespace

// --- the conversation -----------------------------------------------------------------

CDialog::CDialog(CDesktop& desktop, Game::Kv::CSystem* game, CCharacterPreview& preview)
    : desktop(desktop), game(game), preview(preview)
{
}

// Start comes last because derived classes may rely on the name, voice id and cleared texts set
// here. The voices pointer and videoCall are left alone, as they belong to the dialog and not to
// one talk.
void CDialog::Begin(const Logic::Kv::CWorldCharacter& character)
{
    ClearAnswers();
    shown.fill(false);
    mercenaryId = -1;
    name = kNobody;
    runningTime = 0.0f;
    answered = false;
    name = character.GetName();
    // Voices and spoken lines are keyed by the mercenary's voice id.
    mercenaryId = character.GetTemplate().values[Logic::Kv::SCharacterTemplate::VALUE_VOICE];
    ShowPortrait(game, preview, character, false);
    texts[kName] = BaseStringToWString(name);
    shown[kName] = !name.empty();
    Start();
}

float CDialog::PlayEvent(int32_t event, int32_t variant)
{
    const SDialogVoiceEvent* row = nullptr;
    for (const SDialogVoiceEvent& candidate : kDialogVoiceEvents)
        if (candidate.event == event)
            row = &candidate;
    if (row == nullptr || mercenaryId == -1)
        return 0.0f;
    const float length = voices != nullptr ? voices->PlayMercEvent(mercenaryId, event, variant) : -1.0f;
    Gesture(row->gesture, length);
    // Variant -1 stands for no particular variant and falls to the even base, as do 0 and 2.
    const bool odd = variant >= 0 && variant % 2 == 1;
    texts[kSpoken] = CharText((odd ? row->oddText : row->evenText) + uint32_t(mercenaryId));
    return length;
}

void CDialog::Gesture(int32_t gesture, float length)
{
    preview.requestedKind = gesture;
    preview.talkLength = length;
}

void CDialog::ClearAnswers()
{
    answers[0].clear();
    answers[1].clear();
}

std::u16string CDialog::MainText(uint32_t id) const
{
    return desktop.GetText(CDesktop::kMainText, id);
}

std::u16string CDialog::CharText(uint32_t id) const
{
    return desktop.GetText(CDesktop::kCharText, id);
}

Logic::Kv::CSystem* CDialog::Rules() const
{
    return game != nullptr ? game->GetKvLogicSystem() : nullptr;
}

// Null when there is no game, no rules or no world, so callers have to test the result before
// using it.
Logic::Kv::CWorld* CDialog::World() const
{
    Logic::Kv::CSystem* rules = Rules();
    return rules != nullptr ? rules->GetWorld() : nullptr;
}

// --- hiring ---------------------------------------------------------------------------

CDialogHiring::CDialogHiring(CDesktop& desktop, Game::Kv::CSystem* game, CCharacterPreview& preview)
    : CDialog(desktop, game, preview)
{
    videoCall = true;
}

void CDialogHiring::Start()
{
    // A negative timer means that no hang-up is pending; Update counts down from zero or above.
    hangUpTimer = -1.0f;
    phase = 0;
    offerState = 0;
    impatience = 0;
    impatienceTimer = 0.0f;
    contract = false;
    preview.idleKind = kIdleKind;
    preview.SetCameraPreset(kHiringCamera);
    EnterPhase(0);
}

// Applies everything that belongs to a phase at once. The status text follows the phase number,
// from 1200 for phase 0 to 1203 for phase 3.
void CDialogHiring::EnterPhase(int32_t next)
{
    phase = next;
    ClearAnswers();
    texts[kStatus] = MainText(kStatusTextBase + uint32_t(next));
    switch (next) {
    case 0:
        shown[kStatus] = true;
        break;
    case 1:
        // Requested one ring before phase 2, which plays the first spoken line.
        if (voices != nullptr && mercenaryId != -1)
            voices->CreateMercVoice(mercenaryId);
        break;
    case 2:
        answered = true;
        answers[0] = MainText(kAnswerAccept);
        answers[1] = MainText(kAnswerHangUp);
        PlayEvent(kEventAnswer, -1);
        shown[kStatus] = false;
        shown[kName] = true;
        shown[kSpoken] = true;
        break;
    case 3: {
        shown[kStatus] = true;
        shown[kName] = false;
        shown[kSpoken] = false;
        // Set by a successful Hire alone, so refusals and early hang-ups end without the arrival
        // line.
        if (contract) {
            Logic::Kv::CWorld* world = World();
            const bool early = world != nullptr && world->IsStartPhase();
            const int32_t hour = world != nullptr ? GetHourOfDay(int32_t(world->GetGameTime())) : 0;
            // Outside the start phase the arrival falls at noon of the next day: at hour 14 the
            // text says 36 - 14 = 22 hours. In the start phase it is a flat 12.
            const int32_t hours = early ? kEarlyArrivalHours : kHoursUntilArrival - hour;
            std::u16string line = BaseFormat(std::u16string_view(MainText(early ? kEarlyArrivalText : kArrivalText)),
                                             BaseStringToWString(name), hours);
            if (line.size() > kContractTextLimit)
                line.resize(kContractTextLimit);
            texts[kSpoken] = std::move(line);
            shown[kSpoken] = true;
        }
        answered = false;
        answers[1] = MainText(kAnswerClose);
        // Makes OnChoice return false from here on, so the closing answer shuts the window instead
        // of restarting the offer.
        impatience = 3;
        if (voices != nullptr)
            voices->StopMercVoice(mercenaryId);
        desktop.PlaySound(kHangUpSound);
        break;
    }
    default:
        break;
    }
}

void CDialogHiring::Update(float dt)
{
    if (phase == 0 || phase == 1) {
        if (runningTime > kRingTime) {
            runningTime = 0.0f;
            EnterPhase(phase + 1);
        }
        return;
    }
    if (phase != 2)
        return;
    // State 3 means the offer is settled and the hang-up timer runs, so impatience must not add
    // further lines over the farewell.
    if (offerState != 3) {
        impatienceTimer += dt;
        if (impatienceTimer > kPatience) {
            impatienceTimer = 0.0f;
            ++impatience;
            if (impatience == 1 || impatience == 2) {
                if (impatience == 2)
                    preview.idleKind = kImpatientKind;
                const float length = PlayEvent(impatience == 1 ? kEventImpatient1 : kEventImpatient2, -1);
                // The next step waits for a long line's end.
                if (length > kPatience)
                    impatienceTimer = kPatience - length;
            } else if (impatience == 3) {
                const float length = PlayEvent(kEventImpatient3, -1);
                // Leaves the line's length plus one second before the call ends: after a line of 4
                // seconds the timer starts at 6 and needs 5 more to reach 11. Without a voice the
                // length is -1 and the timer starts at 11, so the next step follows almost at
                // once.
                impatienceTimer = kPatience - length - 1.0f;
                ClearAnswers();
            } else if (impatience == 4) {
                EnterPhase(3);
                return;
            }
        }
    }
    if (hangUpTimer >= 0.0f) {
        hangUpTimer -= dt;
        if (hangUpTimer < 0.0f)
            EnterPhase(3);
    }
}

void CDialogHiring::Refuse(int32_t event, int32_t variant)
{
    const float length = PlayEvent(event, variant);
    answers[1] = MainText(kAnswerHangUp);
    offerState = 3;
    hangUpTimer = length + kHangUpDelay;
}

// Looked up by name at each use, so no pointer to the character is held between frames.
Logic::Kv::CWorldCharacter* CDialogHiring::Character() const
{
    Logic::Kv::CWorld* world = World();
    return world != nullptr ? world->FindCharacterByName(name) : nullptr;
}

void CDialogHiring::Hire()
{
    Logic::Kv::CWorld* world = World();
    Logic::Kv::CWorldCharacter* character = Character();
    // The world needs no test of its own here: Character returns null without one. The result of
    // HireMercenary decides, and the money test in OnChoice merely picks the refusal earlier.
    const bool hired =
        character != nullptr && MayBeHired(*character) &&
        world->HireMercenary(character->GetTemplate().values[Logic::Kv::SCharacterTemplate::VALUE_HIRING_FEE],
                             *character);
    if (!hired) {
        // No contract was made: the call ends like any refusal, without the
        // arrival text.
        Refuse(kEventRefuse, -1);
        return;
    }
    const float length = PlayEvent(kEventHired, -1);
    hangUpTimer = length + kHangUpDelay;
    desktop.StopSound(kHangUpSound);
    // Must be set before phase 3 is entered, which reads it to show the arrival text.
    contract = true;
    answers[1] = MainText(kAnswerHangUp);
    offerState = 3;
}

// The returned position also serves as the voice variant. Disliked name 1 sits at 1 * 2 + 1 = 3 in
// the relations, and variant 1 then selects the odd text, so the line matches the person meant.
// Empty names are skipped, and the first hit wins.
int32_t CDialogHiring::HiredNameIn(const Logic::Kv::CWorldCharacter& character, uint32_t list) const
{
    Logic::Kv::CWorld* world = World();
    if (world == nullptr)
        return -1;
    for (int32_t position = 0; position < 2; ++position) {
        const std::string& listed = character.GetTemplate().relations[list * 2 + uint32_t(position)];
        if (!listed.empty() && world->GetTroopManager().HasCharacterNamed(listed))
            return position;
    }
    return -1;
}

// Works by offerState: 0 the first offer, 1 a dislike still to be voiced, 2 ready to hire, 3
// settled. From impatience 3 on, any choice returns false and closes the window. Otherwise a
// choice resets the patience and clears the answers, so each branch sets the ones it still wants.
bool CDialogHiring::OnChoice(uint32_t answer)
{
    if (impatience >= 3)
        return false;
    impatienceTimer = 0.0f;
    impatience = 0;
    ClearAnswers();
    Logic::Kv::CWorldCharacter* character = Character();
    switch (offerState) {
    case 0: {
        if (answer != 0) {
            EnterPhase(3);
            break;
        }
        Logic::Kv::CWorld* world = World();
        if (character == nullptr || world == nullptr) {
            // Hire finds the same gap and turns it into an ordinary refusal, which keeps the
            // call's ending in one place.
            Hire();
            break;
        }
        const int32_t* values = character->GetTemplate().values;
        // Tested before the relations, so someone who cannot be paid gives the plain refusal
        // whoever is already hired.
        if (world->GetFinances()->GetMoney() < values[Logic::Kv::SCharacterTemplate::VALUE_HIRING_FEE]) {
            Refuse(kEventRefuse, -1);
            break;
        }
        const int32_t hated = HiredNameIn(*character, kHates);
        const int32_t disliked = HiredNameIn(*character, kDislikes);
        const int32_t liked = HiredNameIn(*character, kLikes);
        const int32_t deathRate = values[Logic::Kv::SCharacterTemplate::VALUE_HIRING_DEATH_RATE];
        const int32_t reputation = values[Logic::Kv::SCharacterTemplate::VALUE_HIRING_REPUTATION];
        // The order is the priority. A hated colleague ends the offer, while a liked or disliked
        // one leads through state 2 to Hire without the death and reputation tests that follow.
        if (hated >= 0) {
            Refuse(kEventHates, hated);
        } else if (liked >= 0) {
            PlayEvent(kEventLikes, liked);
            answers[1] = MainText(kAnswerGoOn);
            // With both a liked and a disliked colleague the liking is voiced now and the dislike
            // on the next choice.
            offerState = disliked >= 0 ? 1 : 2;
        } else if (disliked >= 0) {
            PlayEvent(kEventDislikes, disliked);
            answers[1] = MainText(kAnswerGoOn);
            offerState = 2;
        } else if (deathRate > 0 && world->CountDeadMercenaries() > deathRate) {
            Refuse(kEventTooManyDead, -1);
        } else if (reputation > 0 && world->GetOwnedLocationPercent() < reputation) {
            Refuse(kEventTooLittleProgress, -1);
        } else {
            Hire();
        }
        break;
    }
    case 1: {
        const int32_t disliked = character != nullptr ? HiredNameIn(*character, kDislikes) : -1;
        if (disliked >= 0) {
            PlayEvent(kEventDislikes, disliked);
            answers[1] = MainText(kAnswerGoOn);
        }
        offerState = 2;
        break;
    }
    case 2:
        Hire();
        break;
    default:
        // Choosing during the farewell hangs up without waiting for the timer.
        EnterPhase(3);
        break;
    }
    return true;
}

// --- quests ---------------------------------------------------------------------------

CDialogQuest::CDialogQuest(CDesktop& desktop, Game::Kv::CSystem* game, CCharacterPreview& preview)
    : CDialog(desktop, game, preview)
{
}

// Runs inside Begin, before the quest is known; SetUp fills in the quest's own fields.
void CDialogQuest::Start()
{
    phase = 0;
    talkKind = 0;
    preview.idleKind = kIdleKind;
    preview.SetCameraPreset(kTalkCamera);
}

// An index past the table gives an empty text, and as an answer that means it is not offered.
std::u16string CDialogQuest::QuestText(uint32_t index) const
{
    if (index >= kDialogQuestTextCount)
        return {};
    return desktop.GetText(CDesktop::kQuestText, kDialogQuestTextBases[index] + uint32_t(questId));
}

// Unlike PlayEvent this leaves the spoken text alone, so callers set it themselves. The range test
// also guards the gesture table.
void CDialogQuest::PlayLine(int32_t line, int32_t variant)
{
    if (mercenaryId == -1 || line < 0 || line >= int32_t(kDialogQuestLineCount))
        return;
    const float length = voices != nullptr ? voices->PlayQuestLine(mercenaryId, questId, line, variant) : -1.0f;
    Gesture(kDialogQuestLineGestures[line], length);
}

// Picks the kind of talk from the quest's state. It must follow Begin, which sets the voice id and
// clears the texts. The quest is kept by address and written when the talk ends, so it has to
// outlive the conversation.
void CDialogQuest::SetUp(Logic::Kv::CQuestState& quest, int32_t talker)
{
    phase = 0;
    talkKind = 0;
    lineCounter = 0;
    talkerId = talker;
    entry = &quest;
    questId = quest.GetDefinition().id;
    // The text table has room for six offer lines. A count of 7 would let lineCounter reach 6,
    // where 12 + 6 = 18 already belongs to the declining answers.
    lineCount = quest.GetDefinition().thirdValue;
    if (voices != nullptr && mercenaryId != -1) {
        if (voices->HasMercVoice(mercenaryId))
            voices->LoadQuestVoices(mercenaryId, questId, lineCount);
        voices->CreateMercVoice(mercenaryId);
    }
    switch (quest.GetState()) {
    case Logic::Kv::CQuestState::STATE_AVAILABLE:
        texts[kSpoken].clear();
        break;
    case Logic::Kv::CQuestState::STATE_ACTIVE: {
        if (!quest.IsFulfilled()) {
            talkKind = 3;
            texts[kSpoken] = QuestText(9);
            PlayLine(1, -1);
            break;
        }
        Logic::Kv::CSystem* rules = Rules();
        Logic::Kv::CWorld* world = World();
        const Logic::Kv::CWorldCharacter* player = world != nullptr ? world->FindCharacterById(talker) : nullptr;
        // When the rules, a level instance or the talker is missing, the conditions are not asked
        // about and count as met.
        const bool noPlayer = rules == nullptr || rules->GetLevelInstance() == nullptr || player == nullptr;
        if (noPlayer || world->GetQuestManager().AreConditionsMet(questId, player)) {
            talkKind = 1;
            texts[kSpoken] = QuestText(8);
            PlayLine(4, -1);
        } else {
            talkKind = 2;
            texts[kSpoken] = QuestText(10);
            PlayLine(6, -1);
        }
        break;
    }
    default:
        texts[kSpoken] = QuestText(0);
        break;
    }
    shown[kSpoken] = true;
    shown[kStatus] = false;
    answered = true;
}

void CDialogQuest::Update(float /*dt*/)
{
    // Fires once per talk, because EnterPhase leaves phase 0 for whichever kind of talk was set
    // up.
    if (phase == 0 && runningTime > kStartDelay) {
        EnterPhase(1);
        runningTime = 0.0f;
    }
}

void CDialogQuest::EnterPhase(int32_t next)
{
    ClearAnswers();
    switch (talkKind) {
    case 0:
        if (next == 1) {
            answers[0] = QuestText(uint32_t(12 + lineCounter));
            answers[1] = QuestText(uint32_t(18 + lineCounter));
            texts[kSpoken] = QuestText(uint32_t(lineCounter));
            PlayLine(0, lineCounter);
        } else if (next == 2) {
            answers[1] = MainText(kQuestAnswerEnd);
            texts[kSpoken] = QuestText(6);
            PlayLine(2, -1);
        } else if (next == 3) {
            answers[1] = MainText(kQuestAnswerEnd);
            texts[kSpoken] = QuestText(7);
            PlayLine(3, -1);
        }
        break;
    case 1:
        if (next == 1) {
            answers[1] = QuestText(24);
        } else if (next == 2) {
            answers[1] = MainText(kQuestAnswerEnd);
            texts[kSpoken] = QuestText(11);
            PlayLine(5, -1);
        }
        break;
    default:
        answers[1] = MainText(kQuestAnswerEnd);
        // Kinds 2 and 3 have nothing to decide, so they go straight to the closing phase. There
        // OnChoice returns false without changing the quest.
        next = 2;
        break;
    }
    phase = next;
}

// The quest changes on the closing answer of phase 2, not when the player agrees. A talk left
// before that answer has no effect on it.
bool CDialogQuest::OnChoice(uint32_t answer)
{
    Logic::Kv::CWorld* world = World();
    if (phase == 2) {
        if (world != nullptr && entry != nullptr && talkKind == 0) {
            entry->SetState(Logic::Kv::CQuestState::STATE_ACTIVE);
            world->GetQuestManager().MarkChanged(entry);
        } else if (world != nullptr && talkKind == 1) {
            world->GetQuestManager().CompleteQuest(questId, world->FindCharacterById(talkerId));
        }
        return false;
    }
    if (phase == 3)
        return false;
    switch (talkKind) {
    case 0:
        if (answer == 0) {
            ++lineCounter;
            // With three lines, accepting moves the counter to 1 and 2 for further lines, and at 3
            // to the accepted phase. Declining at one of them goes straight to phase 3.
            EnterPhase(lineCounter < lineCount ? 1 : 2);
        } else {
            EnterPhase(3);
        }
        return true;
    case 1:
        EnterPhase(2);
        return true;
    case 2:
        return true;
    default:
        return false;
    }
}

// --- recruiting -----------------------------------------------------------------------

CDialogRecruiting::CDialogRecruiting(CDesktop& desktop, Game::Kv::CSystem* game, CCharacterPreview& preview)
    : CDialog(desktop, game, preview)
{
}

void CDialogRecruiting::Start()
{
    phase = 0;
    preview.idleKind = kIdleKind;
    preview.SetCameraPreset(kTalkCamera);
}

// Index 3 with offset 7 gives character text 2832 + 7 = 2839. The index is not checked and must be
// below 5.
std::u16string CDialogRecruiting::RecruitText(uint32_t index) const
{
    return CharText(kDialogRecruitTextBases[index] + uint32_t(textOffset));
}

void CDialogRecruiting::SetUp(const std::string& talker, int32_t offset)
{
    phase = 0;
    talkerName = talker;
    // Has to be stored before the first RecruitText call, which adds it.
    textOffset = offset;
    texts[kSpoken] = RecruitText(kRecruitGreeting);
    shown[kSpoken] = true;
    answered = true;
    shown[kStatus] = false;
    if (voices != nullptr && mercenaryId != -1)
        voices->CreateMercVoice(mercenaryId);
    PlayEvent(kEventRecruitGreeting, -1);
}

void CDialogRecruiting::Update(float /*dt*/)
{
    if (phase == 0 && runningTime > kStartDelay) {
        EnterPhase(1);
        runningTime = 0.0f;
    }
}

void CDialogRecruiting::EnterPhase(int32_t next)
{
    ClearAnswers();
    if (next == 1) {
        answers[0] = RecruitText(kRecruitYes);
        answers[1] = RecruitText(kRecruitNo);
        // Written again because the greeting event in SetUp put the text for the voice id in its
        // place when there is one.
        texts[kSpoken] = RecruitText(kRecruitGreeting);
    } else if (next == 2) {
        answers[1] = MainText(kQuestAnswerEnd);
        PlayEvent(kEventRecruitDeclined, -1);
        // Must follow PlayEvent, which writes a spoken text chosen by voice id; this one is chosen
        // by the character's own offset.
        texts[kSpoken] = RecruitText(kRecruitDeclined);
    } else if (next == 3) {
        answers[1] = MainText(kQuestAnswerEnd);
        PlayEvent(kEventRecruitAccepted, -1);
        texts[kSpoken] = RecruitText(kRecruitAccepted);
    }
    phase = next;
}

bool CDialogRecruiting::OnChoice(uint32_t answer)
{
    switch (phase) {
    case 1:
        EnterPhase(answer == 0 ? 3 : 2);
        return true;
    case 2:
        return false;
    case 3: {
        Logic::Kv::CSystem* rules = Rules();
        Logic::Kv::CWorld* world = World();
        Logic::Kv::CWorldCharacter* character = world != nullptr ? world->FindCharacterByName(name) : nullptr;
        // A character found here implies that rules is set, as World obtains the world through it.
        // Recruiting happens on the closing answer, not on the yes.
        if (character != nullptr)
            rules->RecruitCharacter(*character, talkerName);
        return false;
    }
    default:
        // In phase 0 no answer is offered yet, so a choice is ignored and the window stays open.
        return true;
    }
}

// The character's text offset for a recruiting talk.
int32_t RecruitTextOffset(const Logic::Kv::CWorldCharacter& character)
{
    return character.GetTemplate().values[kTextIndexValue];
}

}  // namespace Client::Interface
