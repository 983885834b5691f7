// Loads a knowledge record's chunk from arbitrary bytes, as a damaged
// savegame would offer it; the first byte chooses the byte order. A refused
// load must leave the record as it was; a record that loads must save a
// chunk that loads back to the same bytes.
// fuzz max_len: 16384
#include "FuzzLogic.h"

#include "fuzz/logic/FuzzChunkHeaders.h"
#include "base/BaseMemoryStream.h"
#include "logic/ai/Knowledge.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace Logic::Kv;

namespace {

std::vector<uint8_t> SaveChunk(const CKnowledge& record)
{
    CBaseMemoryStreamOut out;
    FuzzCheck(CFileObject::WriteChunk(out, record));
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell());
}

void Fill(CKnowledge& record)
{
    CKnowledgePlayer seen;
    seen.pose = SPlayerState(8, CMatVector3(3.0f, 1.0f, -2.0f), CMatVector3(0.0f, 0.0f, 1.0f), 2);
    seen.observerId = 5;
    seen.certainty = 100.0f;
    seen.heardOnly = 0;
    seen.age = 1.5f;
    seen.faction = 0;
    seen.alertState = 11;
    record.NoticePlayer(seen);
    CKnowledgePlayer heard = seen;
    heard.pose.ownerId = 9;
    heard.heardOnly = 1;
    heard.certainty = 40.0f;
    heard.flags = KNOWLEDGE_FLAG_DEAD;
    heard.faction = KNOWLEDGE_NO_FACTION;
    record.NoticePlayer(heard);
    CKnowledgeItem mine;
    mine.itemId = 4;
    mine.type = 7;
    mine.itemOwnerId = 8;
    mine.position = CMatVector3(-1.0f, 2.0f, 3.0f);
    mine.announce = 1;
    mine.revealValue = 30.0f;
    record.StoreItem(mine);
    record.SetCategoryAge(0, 1.0f);
}

bool Same(float a, float b)
{
    return std::memcmp(&a, &b, sizeof(float)) == 0;  // NaN included
}

bool Same(const CMatVector3& a, const CMatVector3& b)
{
    return Same(a.x, b.x) && Same(a.y, b.y) && Same(a.z, b.z);
}

// The reader normalises the facing, which need not give back the same bits
// twice; everything else must come back as it was.
bool SameBesideFacings(const CKnowledge& a, const CKnowledge& b)
{
    if (a.GetPlayers().size() != b.GetPlayers().size() || a.GetItems().size() != b.GetItems().size())
        return false;
    for (int32_t i = 0; i < KNOWLEDGE_CATEGORY_COUNT; ++i) {
        if (!Same(a.GetCategoryAge(i), b.GetCategoryAge(i)))
            return false;
    }
    for (size_t i = 0; i < a.GetPlayers().size(); ++i) {
        const CKnowledgePlayer& x = a.GetPlayers()[i];
        const CKnowledgePlayer& y = b.GetPlayers()[i];
        if (x.observerId != y.observerId || !Same(x.threatScore, y.threatScore) ||
            !Same(x.attackScore, y.attackScore) || x.pose.ownerId != y.pose.ownerId ||
            !Same(x.pose.position, y.pose.position) || x.pose.stance != y.pose.stance ||
            !Same(x.certainty, y.certainty) || x.heardOnly != y.heardOnly || !Same(x.age, y.age) ||
            x.faction != y.faction || x.alertState != y.alertState || x.flags != y.flags)
            return false;
    }
    for (size_t i = 0; i < a.GetItems().size(); ++i) {
        const CKnowledgeItem& x = a.GetItems()[i];
        const CKnowledgeItem& y = b.GetItems()[i];
        if (x.observerId != y.observerId || x.itemOwnerId != y.itemOwnerId || x.type != y.type ||
            x.itemId != y.itemId || !Same(x.position, y.position) || !Same(x.age, y.age) ||
            x.itemFaction != y.itemFaction || x.announce != y.announce || !Same(x.revealValue, y.revealValue))
            return false;
    }
    return true;
}

}  // namespace

// Records the writer makes: empty, and with seen and heard players and a
// mine (selector byte 0: no swap).
void FuzzWriteDictionary(CFuzzDictionary& dictionary)
{
    using namespace Logic::Kv;
    dictionary.Comment("Knowledge record headers (tag, version).");
    dictionary.AddChunkHeader(KNOWLEDGE_TAG, KNOWLEDGE_VERSION);
    dictionary.AddChunkHeader(KNOWLEDGE_PLAYER_TAG, KNOWLEDGE_PLAYER_VERSION);
    dictionary.AddChunkHeader(KNOWLEDGE_ITEM_TAG, KNOWLEDGE_ITEM_VERSION);
    FuzzChunkHeaderDictionary(dictionary);
}

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    CKnowledge empty(2, 5, nullptr);
    seeds.Add("empty", uint8_t(0), SaveChunk(empty));
    CKnowledge filled(2, 5, nullptr);
    Fill(filled);
    seeds.Add("filled", uint8_t(0), SaveChunk(filled));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 1u << 14)
        return 0;
    CKnowledge record(2, 5, nullptr);
    Fill(record);
    const std::vector<uint8_t> before = SaveChunk(record);
    CBaseMemoryStreamIn in(data + 1, uint32_t(size - 1), false, (data[0] & 1) != 0);
    if (!CFileObject::ReadChunk(in, record)) {
        FuzzCheck(SaveChunk(record) == before);
        return 0;
    }
    const std::vector<uint8_t> saved = SaveChunk(record);
    CKnowledge again(2, 5, nullptr);
    CBaseMemoryStreamIn back(saved.data(), uint32_t(saved.size()), false, false);
    FuzzCheck(CFileObject::ReadChunk(back, again));
    FuzzCheck(SameBesideFacings(record, again));
    return 0;
}
