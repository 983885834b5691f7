/*
 * Checks that CreateEffectInstance builds an instance only for an id that names an effect
 * template, and that the instance counts as a use of that template until it is deleted. The use
 * counts serve as evidence: a refused id leaves their sum at zero, and a known one raises its own
 * template's count to 1.
 */
#include "game/EffectInstances.h"
#include "game/WorldViewItem.h"
#include "tests/game/PresentationTestSupport.h"

#include <type_traits>

using namespace gametest;

namespace {

// An item is never deleted through the base.
static_assert(!std::has_virtual_destructor_v<Game::CWorldViewItem>);
// A non-virtual destructor alone would still let a delete through a base pointer compile; this
// rules it out.
static_assert(!std::is_destructible_v<Game::CWorldViewItem>);

struct SUnknownCase {
    const char* rule;
    uint32_t id;
};

class EffectInstanceTest : public ::testing::Test {
protected:
    void SetUp() override { templates = MakeTemplateManager(); }

    // How many templates of either kind any instance uses.
    int32_t UseCount() const
    {
        int32_t count = 0;
        for (const Visual::CTemplate* t : templates->GetTemplates())
            count += t->GetUseCount();
        return count;
    }

    std::unique_ptr<Visual::CTemplateManager> templates;
};

TEST_F(EffectInstanceTest, AnIdNamingNoEffectTemplateGivesNoneAndBuildsNoInstance)
{
    const SUnknownCase cases[] = {
        {"no template under the id", 99},
        {"a resource template's id", kCrate},
        {"the none id", 0xFFFFFFFFu},
    };
    for (const SUnknownCase& c : cases) {
        SCOPED_TRACE(c.rule);
        EXPECT_EQ(Game::CreateEffectInstance(*templates, c.id, 7), nullptr);
        EXPECT_EQ(UseCount(), 0);
        EXPECT_TRUE(templates->GetRequested().empty());
    }
    // The overload that takes a template accepts null, which is what a failed lookup hands it.
    EXPECT_EQ(Game::CreateEffectInstance(nullptr, 7), nullptr);
    EXPECT_EQ(UseCount(), 0);
}

TEST_F(EffectInstanceTest, AKnownIdGivesAnInstanceOfThatTemplateWhichItsDeletionLetsGo)
{
    Visual::CEffectTemplate* smoke = templates->FindEffectTemplate(kSmoke);
    ASSERT_NE(smoke, nullptr);
    {
        std::unique_ptr<Visual::CEffect> effect = Game::CreateEffectInstance(*templates, kSmoke, 7);
        ASSERT_NE(effect, nullptr);
        EXPECT_EQ(&effect->GetTemplate(), smoke);
        EXPECT_EQ(smoke->GetUseCount(), 1);
        EXPECT_EQ(templates->FindEffectTemplate(kSparks)->GetUseCount(), 0);
        EXPECT_EQ(templates->GetRequested(), std::vector<Visual::CTemplate*>{smoke});
    }
    // The instance was deleted at the end of the block above, which gave its use back.
    EXPECT_EQ(smoke->GetUseCount(), 0);
}

}  // namespace
