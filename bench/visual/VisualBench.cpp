// The frustum query of the scene-object index against testing every box:
// 10,000 boxes over a 3,000 x 3,000 level, about 5 % of them in view.
// goal: 0.25x BM_EveryBoxIntersectsFrustum for BM_ScnTrieQueryFrustum
#include "visual/ScnTrie.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

// The least an object needs to go into the trie here: a world box and the call that returns it.
struct SObject {
    const CMatBox& GetWorldBox() const { return box; }
    CMatBox box;
};

struct SLevel {
    SLevel()
    {
        // A fixed seed, so that each run of the same build measures the same level.
        std::mt19937 random(84);
        std::uniform_real_distribution<float> place(0.0f, 3000.0f);
        std::uniform_real_distribution<float> size(2.0f, 20.0f);
        // Sized before any address is taken. Adding objects one by one could move them and leave
        // the pointers below dangling.
        objects.resize(10000);
        for (SObject& o : objects) {
            const float x = place(random), z = place(random);
            o.box = CMatBox(CMatVector3(x, 0.0f, z), CMatVector3(x + size(random), size(random), z + size(random)));
            pointers.push_back(&o);
        }
        // A view 670 x 670 over the level's middle: 5 % of its area.
        CMatMatrix44 projection;
        MatMatrix44OrthoLH(projection, 670.0f, 400.0f, 1200.0f, 1870.0f);
        // Moves the view's centre from x = 0 to x = 1500. With a scale of 2 / 670, the edges at x
        // = 1165 and x = 1835 then land on -1 and 1.
        projection.m[3][0] -= 1500.0f * projection.m[0][0];
        frustum.SetFromMatrix(projection);
    }

    std::vector<SObject> objects;
    std::vector<SObject*> pointers;
    CMatFrustum frustum;
};

SLevel& Level()
{
    static SLevel level;
    return level;
}

void BM_ScnTrieQueryFrustum(benchmark::State& state)
{
    SLevel& level = Level();
    // Built before the loop, so only the queries are timed.
    CScnTrie<SObject> trie(level.pointers, 2, 1, CMatVector3(30.0f, 50.0f, 30.0f));
    std::vector<SObject*> out;
    out.reserve(level.objects.size());
    uint32_t stamp = 0;
    for (auto _ : state) {
        out.clear();
        // Each query gets a stamp not used before on this trie.
        trie.QueryFrustum(level.frustum, 0, ++stamp, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["reported"] = double(out.size());
}
BENCHMARK(BM_ScnTrieQueryFrustum);

void BM_EveryBoxIntersectsFrustum(benchmark::State& state)
{
    SLevel& level = Level();
    std::vector<SObject*> out;
    out.reserve(level.objects.size());
    for (auto _ : state) {
        out.clear();
        // Fills a vector with the same reserve as the trie query, so both sides also pay for
        // storing their hits.
        for (SObject* o : level.pointers)
            if (level.frustum.IntersectsBox(o->box))
                out.push_back(o);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["reported"] = double(out.size());
}
BENCHMARK(BM_EveryBoxIntersectsFrustum);

}  // namespace
