// A frame of move effects: 60 walkers report both feet (120 sample points)
// over a move type of 16 triggers per foot on uneven ground of two
// materials, then the manager's update; beside the ground rays those calls
// cast (one each), issued directly from the same points. The ground is a 200 x 200
// physics height field (cells of 2, hills up to 6 high, mud with stone
// stripes); no water.
// goal: 1.3x GroundRaysDirectly for MoveEffectFrame
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "game/MoveEffects.h"
#include "physics/PskActorLayout.h"
#include "physics/PskMain.h"
#include "physics/PskMaterial.h"
#include "tools/game/ToolEffectDefinitions.h"

namespace {

constexpr int kWalkers = 60;
constexpr int kFeet = 2;
constexpr int kTriggersPerFoot = 16;
constexpr uint32_t kSamples = 101;  // per side: 100 cells of 2
constexpr float kCell = 2.0f;
constexpr float kHeightScale = 0.01f;
constexpr float kDt = 1.0f / 30.0f;

float GroundHeight(uint32_t i, uint32_t j)
{
    return 3.0f + 2.0f * std::sin(float(i) * 0.21f) * std::cos(float(j) * 0.17f) + std::sin(float(i + j) * 0.05f);
}

// The ground, the definitions and the walkers' paths; the physics service
// is the process's one.
class CWorld {
public:
    CWorld()
    {
        physics_ = PskCreateMain(CMatVector3(0.0f, -9.81f, 0.0f));
        CPskMain::SetInstance(physics_);
        CPskMaterial* mud = physics_->CreateMaterial("mud");
        CPskMaterial* stone = physics_->CreateMaterial("stone");
        mud->id = 7;
        stone->id = 9;
        std::vector<uint8_t> records(size_t(kSamples) * kSamples * PSK_HEIGHT_FIELD_RECORD_SIZE, 0);
        for (uint32_t j = 0; j < kSamples; ++j) {
            for (uint32_t i = 0; i < kSamples; ++i) {
                uint8_t* record = &records[(size_t(j) * kSamples + i) * PSK_HEIGHT_FIELD_RECORD_SIZE];
                const uint16_t h = uint16_t(int16_t(GroundHeight(i, j) / kHeightScale));
                record[0] = uint8_t(h & 0xFF);
                record[1] = uint8_t(h >> 8);
                record[2] = (i / 7) % 3 == 0 ? 1 : 0;  // stone stripes
            }
        }
        CPskActorLayout* layout = physics_->CreateActorLayout("ground", true, false, PSK_GROUP_TERRAIN);
        layout->AddHeightField({mud, stone}, kSamples, kSamples, records.data(), uint32_t(records.size()),
                               CMatVector3(kCell, kHeightScale, kCell), -10.0f);
        physics_->CreateActor(layout, CMatMatrix43());

        definitions_ = std::make_unique<Game::CMoveEffectDefinitions>(nullptr, nullptr);
        definitions_->ReadText(Tools::MoveEffectsText(Rows()));
        manager_ = std::make_unique<Game::CMoveEffectManager>(nullptr, *definitions_, nullptr);
        // One key per foot, as footstep emitters take them.
        for (int k = 0; k < kWalkers * kFeet; ++k)
            keys_.push_back(++manager_->NextMoverKey());
    }
    ~CWorld()
    {
        manager_.reset();
        definitions_.reset();
        physics_->Release();
    }

    // Steps over speed, height and the two materials with cooldowns of a
    // walk; the first trigger of each foot waits for stone with none, so
    // every call is a candidate and casts.
    static Tools::SMoveEffectRows Rows()
    {
        Tools::SMoveEffectRows rows;
        for (int c = 0; c < kTriggersPerFoot; ++c) {
            Tools::SMoveConditionRow row;
            row.name = "C" + std::to_string(c);
            if (c == 0) {
                row.material = "stone";
            } else {
                row.minSpeed = 0.5f * float(c % 4);
                row.maxSpeed = 2.0f + float(c % 5);
                row.minDistanceToGround = -1.0f;
                row.maxDistanceToGround = c % 2 ? 0.05f : 0.1f;
                row.cooldownTime = 0.3f + 0.05f * float(c % 6);
                row.cooldownDistance = 0.5f + 0.25f * float(c % 3);
                row.rearm = c % 4 == 1;
                if (c % 3 == 1)
                    row.material = c % 2 ? "mud" : "stone";
            }
            rows.conditions.push_back(row);
        }
        rows.actions = {{"Mark", std::nullopt, std::nullopt}};
        Tools::SMoveTypeRow walker{"Walker", {}};
        for (uint32_t foot = 0; foot < kFeet; ++foot) {
            for (int c = 0; c < kTriggersPerFoot; ++c)
                walker.triggers.push_back({foot, "C" + std::to_string(c), "Mark"});
        }
        rows.moveTypes = {walker};
        return rows;
    }

    // Foot f of walker w at frame n: walkers cross the ground on their own
    // lines, feet half a metre apart, lifted in turn.
    CMatMatrix43 Foot(int w, int f, uint64_t n, float& speed) const
    {
        const float t = float(n % 600) * kDt;
        const float angle = float(w) * 0.37f;
        const float x = 20.0f + float(w % 10) * 16.0f + std::cos(angle) * 1.5f * t;
        const float z = 20.0f + float(w / 10) * 26.0f + std::sin(angle) * 1.5f * t;
        const float side = f == 0 ? -0.25f : 0.25f;
        const float lift = 0.15f * std::fabs(std::sin(t * 6.0f + float(f) * 1.5707964f));
        speed = 1.5f + 0.5f * float(w % 3);
        CMatMatrix33 turn;
        MatMatrix33RotationAboutCoordinateAxis(turn, 1, angle);
        const float ground =
            GroundHeight(uint32_t(std::lround(x / kCell)), uint32_t(std::lround(z / kCell)));
        return CMatMatrix43(turn, CMatVector3(x + side, ground + lift, z));
    }

    void Frame(uint64_t n)
    {
        const CMatBox box(CMatVector3(-0.4f, 0.0f, -0.4f), CMatVector3(0.4f, 1.8f, 0.4f));
        const uint32_t walker = definitions_->FindMoveType("Walker");
        for (int w = 0; w < kWalkers; ++w) {
            for (int f = 0; f < kFeet; ++f) {
                float speed = 0.0f;
                const CMatMatrix43 foot = Foot(w, f, n, speed);
                // Built row by row: a copy then a changed field made the
                // compiler read the copy back across its own narrower
                // stores, a stall of the harness rather than the manager.
                const CMatMatrix43 body(foot.row0, foot.row1, foot.row2,
                                        CMatVector3(foot.row3.x, foot.row3.y + 0.9f, foot.row3.z));
                manager_->OnMove(walker, keys_[w * kFeet + f], uint32_t(f), foot, box, body, 0.0f,
                                 CMatVector3(speed * kDt, 0.0f, 0.0f), speed, 0);
            }
        }
        manager_->Update(kDt);
    }

    float Rays(uint64_t n)
    {
        float sum = 0.0f;
        for (int w = 0; w < kWalkers; ++w) {
            for (int f = 0; f < kFeet; ++f) {
                float speed = 0.0f;
                CMatVector3 origin = Foot(w, f, n, speed).row3;
                origin.y += Game::CMoveEffectManager::kRayRaise;
                const CPskRaycastHit hit = physics_->RaycastClosest(origin, CMatVector3(0.0f, -1.0f, 0.0f),
                                                                    Game::CMoveEffectManager::kRayGroups,
                                                                    Game::CMoveEffectManager::kRayLength, true);
                sum += hit.distance + float(hit.materialId);
            }
        }
        return sum;
    }

    const Game::CMoveEffectManager& Manager() const { return *manager_; }

private:
    CPskMain* physics_ = nullptr;
    std::unique_ptr<Game::CMoveEffectDefinitions> definitions_;
    std::unique_ptr<Game::CMoveEffectManager> manager_;
    std::vector<uint32_t> keys_;
};

CWorld& World()
{
    static CWorld world;
    return world;
}

void MoveEffectFrame(benchmark::State& state)
{
    CWorld& world = World();
    uint64_t frame = 0;
    const uint32_t raysBefore = world.Manager().GetRayCount();
    for (auto _ : state)
        world.Frame(frame++);
    state.SetItemsProcessed(state.iterations() * kWalkers * kFeet);
    state.counters["rays_per_call"] =
        double(world.Manager().GetRayCount() - raysBefore) / double(state.iterations() * kWalkers * kFeet);
}
BENCHMARK(MoveEffectFrame);

void GroundRaysDirectly(benchmark::State& state)
{
    CWorld& world = World();
    uint64_t frame = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(world.Rays(frame++));
    state.SetItemsProcessed(state.iterations() * kWalkers * kFeet);
}
BENCHMARK(GroundRaysDirectly);

}  // namespace
