// The dynamic-decal text: fields and defaults, the reader's rules on
// unknown words, names, ends and stray marks, replaced blocks, and the
// ground test of an item over the terrain's cells.
#include "game/GroundDecalDefinitions.h"
#include "tests/game/GroundTestSupport.h"

#include "base/BaseMemoryStream.h"
#include "physics/PskMaterialNX.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace groundtest;
using Game::Ground::DynamicDecal::CDefinitions;
using Game::Ground::DynamicDecal::CItem;
using Game::Ground::DynamicDecal::CTemplate;
using Game::Ground::DynamicDecal::kEndlessFrame;

// What a reader made, in one line per block, names sorted.
std::string Summary(const CDefinitions& definitions)
{
    // The expected texts rely on the stream's default format: six significant digits, so the
    // endless duration prints as 3.40282e+38, and flags as 0 or 1.
    std::ostringstream out;
    for (const auto& [name, item] : definitions.GetItems()) {
        out << "item " << name << " op " << item->opacity << " fade " << item->fadeInDuration << "/"
            << item->fadeOutDuration << " scale " << item->scaleX << "/" << item->scaleZ << " radius "
            << item->materialRadius << " prfl " << item->progressFadeLength << " anims";
        for (const auto& animation : item->animations) {
            out << " [" << (animation.looping ? "loop" : "once") << " " << animation.fadeInNext << "/"
                << animation.fadeOutCurrent;
            // The decal is followed without a null check: a frame whose decal is unknown must
            // never reach the list, as the reading rules below demand.
            for (const auto& frame : animation.frames)
                out << " " << frame.decal->name << ":" << frame.duration;
            out << "]";
        }
        // A minus marks a forbidden material and a plus a required one. The name printed is the
        // one the text used, so ROCK stays ROCK although the material found is called rock.
        for (const auto& m : item->forbiddenMaterials)
            out << " -" << m.materialName << ":" << m.share;
        for (const auto& m : item->requiredMaterials)
            out << " +" << m.materialName << ":" << m.share;
        out << "\n";
    }
    for (const auto& [name, t] : definitions.GetTemplates()) {
        out << "template " << name << " life " << t->lifetimeMinimum << "/" << t->lifetimeMaximum << " pers "
            << t->persistent << " sort " << t->sortKeyBase << " items";
        for (const CItem* item : t->items)
            out << " " << item->name;
        out << "\n";
    }
    return out.str();
}

class GroundDefinitionsTest : public GroundTest {
protected:
    // Reads into fresh definitions, so no case sees another's blocks. The result is a string
    // because the definitions, and the items the templates point to, end with the call.
    std::string Read(const std::string& text)
    {
        CDefinitions definitions(&library);
        definitions.ReadText(text);
        return Summary(definitions);
    }
};

TEST_F(GroundDefinitionsTest, FieldsOfEveryLineAndTheDefaultsOfLinesLeftOut)
{
    Tools::SDecalItemRow full;
    full.name = "Full";
    full.fadeIn = 0.25f;
    full.fadeOut = 3.5f;
    full.opacity = 0.75f;
    full.progressFadeLength = 1.25f;
    full.materialRadius = 2.5f;
    full.scaleX = 1.5f;
    full.scaleZ = 0.5f;
    // The first entry is a single decal and comes back as a looping animation of one endless
    // frame. The second has its own frames, a for 1 and c for 2, and keeps its blend times.
    full.animations = {{false, "b", {}, {}, 0.0f, {}}, {true, "", 1, 0.5f, 0.25f, {{1.0f, "a"}, {2.0f, "c"}}}};
    full.forbidden = {{"rock", 0.4f}, {"Sand", 0.1f}};
    full.required = {{"ground", 0.3f}};
    Tools::SDecalItemRow bare;
    bare.name = "Bare";
    Tools::SDecalTemplateRow t;
    t.name = "Mark";
    // An item named twice is kept twice, in the order written.
    t.items = {"Full", "Bare", "Full"};
    t.lifetimeMinimum = 5.0f;
    t.lifetimeMaximum = 9.0f;
    // Written as 2 and read back as 1: the reader keeps only whether it is set.
    t.persistent = 2;
    t.sortKeyBase = -7;
    Tools::SDecalTemplateRow empty;
    empty.name = "Empty";

    auto definitions = Definitions({{full, bare}, {t, empty}});
    // The blocks come out by name and not in the order written, so Bare stands before Full and
    // Empty before Mark.
    EXPECT_EQ(Summary(*definitions),
              "item Bare op 0 fade 0/0 scale 0/0 radius 0 prfl 0 anims\n"
              "item Full op 0.75 fade 0.25/3.5 scale 1.5/0.5 radius 2.5 prfl 1.25 anims [loop 0/0 b:3.40282e+38] "
              "[loop 0.5/0.25 a:1 c:2] -rock:0.4 -Sand:0.1 +ground:0.3\n"
              "template Empty life 0/0 pers 0 sort 0 items\n"
              "template Mark life 5/9 pers 1 sort -7 items Full Bare Full\n");
    const CItem& item = *definitions->FindItem("Full");
    EXPECT_EQ(item.animations[0].frames[0].duration, kEndlessFrame);
    // The frame points to the library's own decal, so the library has to outlive the definitions.
    EXPECT_EQ(item.animations[1].frames[1].decal, library.FindByName("c"));
    // Material shares carry the engine index the terrain's patterns carry.
    EXPECT_EQ(item.forbiddenMaterials[1].materialIndex, int32_t(static_cast<CPskMaterialNX*>(sand)->GetEngineIndex()));
    EXPECT_EQ(item.requiredMaterials[0].materialIndex, int32_t(static_cast<CPskMaterialNX*>(ground)->GetEngineIndex()));
    // The counters have one entry per material rule as soon as the text is read, before any ground
    // test has run.
    EXPECT_EQ(item.forbiddenCounts.size(), 2u);
    EXPECT_EQ(item.requiredCounts.size(), 1u);
    EXPECT_EQ(definitions->FindTemplate("mark"), nullptr);  // names are exact
    EXPECT_EQ(definitions->FindTemplate("Nothing"), nullptr);
}

TEST_F(GroundDefinitionsTest, ReadingRules)
{
    struct Case {
        const char* rule;
        std::string text;
        std::string expected;
    };
    // An item that was opened but got no value: every number at its default of 0 and no animation.
    const std::string none = "item x op 0 fade 0/0 scale 0/0 radius 0 prfl 0 anims\n";
    // Each case gives a text and the summary it must lead to. In "Shade 1.5 Opacity 0.5", Shade
    // and 1 are skipped as unknown words, then the point is a stray mark that ends the reading, so
    // the opacity stays 0 and item y never appears. This is also why the share of an unknown
    // material has to be read: left in place, the point of its 0.5 would end the text before
    // Opacity 0.7. With a comment in place of its name, a template gets an empty name, and the t
    // after it is skipped.
    const Case cases[] = {
        {"an animated block without frames appends nothing", "Item x AnimatedDecal Looping 1 End End", none},
        {"a decal name the terrain lacks adds nothing; names are exact", "Item x Decal zz Decal A End", none},
        {"a frame of an unknown decal is left out, the rest kept",
         "Item x AnimatedDecal Frame 1 zz Frame 2 b BlendDuration 3 4 End End",
         "item x op 0 fade 0/0 scale 0/0 radius 0 prfl 0 anims [once 3/4 b:2]\n"},
        {"an unknown material adds nothing but its share is read",
         "Item x ForbiddenMaterial granite 0.5 Opacity 0.7 End",
         "item x op 0.7 fade 0/0 scale 0/0 radius 0 prfl 0 anims\n"},
        {"physics materials are found without regard to case", "Item x RequiredMaterial ROCK 0.5 End",
         "item x op 0 fade 0/0 scale 0/0 radius 0 prfl 0 anims +ROCK:0.5\n"},
        {"keywords without regard to case", "item x opacity 0.5 END",
         "item x op 0.5 fade 0/0 scale 0/0 radius 0 prfl 0 anims\n"},
        {"unknown words are skipped", "Bogus Item x Shade 3 Grey Opacity 0.5 End",
         "item x op 0.5 fade 0/0 scale 0/0 radius 0 prfl 0 anims\n"},
        {"the end of the text ends the open blocks", "Item x AnimatedDecal Frame 1 a",
         "item x op 0 fade 0/0 scale 0/0 radius 0 prfl 0 anims [once 0/0 a:1]\n"},
        {"a stray mark ends the block and the file", "Item x Opacity 0.5 ; Item y End",
         "item x op 0.5 fade 0/0 scale 0/0 radius 0 prfl 0 anims\n"},
        {"an unknown word's decimal point is a stray mark", "Item x Shade 1.5 Opacity 0.5 End Item y End", none},
        {"items must stand above the templates naming them", "Template t Item x End Item x End",
         none + "template t life 0/0 pers 0 sort 0 items\n"},
        {"a block's name is read without skipping comments", "Template /* c */ t Lifetime 1 2 End",
         "template  life 1/2 pers 0 sort 0 items\n"},
        {"comments between lines", "// x\nItem x /* a */ Opacity 0.5 // b\n End",
         "item x op 0.5 fade 0/0 scale 0/0 radius 0 prfl 0 anims\n"},
        {"no comment between a keyword and its values", "Item x Opacity /* a */ 0.5 End", none},
        {"\"End\" at the top level is an unknown word", "End Item x End", none},
        {"a float beyond the range leaves the default", "Item x Opacity 1e39 End", none},
        {"nothing", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Read(c.text), c.expected) << c.rule;
}

TEST_F(GroundDefinitionsTest, ALaterBlockReplacesTheNameButTemplatesReadBeforeKeepTheEarlierItem)
{
    CDefinitions definitions(&library);
    // Five blocks in order: x at 0.25, t naming x, x again at 0.5, u naming x, and t again with
    // nothing but a lifetime.
    definitions.ReadText("Item x Opacity 0.25 End Template t Item x End Item x Opacity 0.5 End "
                         "Template u Item x End Template t Lifetime 3 4 End");
    const CTemplate* u = definitions.FindTemplate("u");
    ASSERT_NE(u, nullptr);
    ASSERT_EQ(u->items.size(), 1u);
    // u stands below the second x and so gets that one.
    EXPECT_EQ(u->items[0]->opacity, 0.5f);
    EXPECT_EQ(definitions.FindItem("x")->opacity, 0.5f);
    EXPECT_EQ(definitions.FindTemplate("t")->lifetimeMaximum, 4.0f);
    // The later block starts from the defaults and is not merged with the earlier one, so the item
    // named by the first t is gone.
    EXPECT_TRUE(definitions.FindTemplate("t")->items.empty());
    EXPECT_EQ(definitions.GetItems().size(), 1u);
}

TEST_F(GroundDefinitionsTest, AStreamIsReadToItsLengthAndTheTextToItsFirstZeroByte)
{
    // The zero byte is appended as a character of its own, because a string built from one literal
    // would stop at it. The text has 33 bytes: 22 before the zero and 10 after it.
    const std::string text = std::string("Item x Opacity 0.5 End") + '\0' + "Item y End";
    struct Case {
        uint32_t length;
        const char* expected;
    };
    // The full length reaches past item y, yet y must not show up, since the zero byte comes
    // first.
    const Case cases[] = {
        {uint32_t(text.size()), "x"},
        {1000, "x"},  // more than the stream holds: what it holds
        {14, "x"},    // "Item x Opacity": the end of the text ends the block
        {0, ""},
    };
    for (const Case& c : cases) {
        // A new stream for every case, so that each starts at the first byte.
        CBaseMemoryStreamIn in(reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()), false, false);
        CDefinitions definitions(&library);
        definitions.Read(in, c.length);
        std::string names;
        for (const auto& [name, item] : definitions.GetItems())
            names += name;
        EXPECT_EQ(names, c.expected) << c.length;
    }
}

TEST_F(GroundDefinitionsTest, CommentsUnknownWordsAndCaseChangeNothingAndAStrayMarkStopsTheReader)
{
    Tools::SDecalItemRow item = PlainItem("One");
    item.animations.push_back({true, "", 1, 0.5f, 0.5f, {{1.0f, "a"}, {2.0f, "b"}}});
    item.forbidden = {{"rock", 0.5f}};
    Tools::SDecalTemplateRow t;
    t.name = "T";
    t.items = {"One"};
    t.lifetimeMinimum = 1.0f;
    t.lifetimeMaximum = 2.0f;
    t.sortKeyBase = 4;
    const Tools::SDecalDefinitionRows rows{{item, PlainItem("Two")}, {t}};
    const std::string plain = Summary(*Definitions(rows));
    // Makes sure that the comparisons below are not between two empty summaries.
    ASSERT_NE(plain.find("template T"), std::string::npos);

    // All decorations at once: with the last End left out as well, the end of the text has to
    // close the template.
    Tools::SDecalTextOptions decorated;
    decorated.comments = true;
    decorated.unknownWords = true;
    decorated.lowerCaseKeywords = true;
    decorated.omitLastEnd = true;
    EXPECT_EQ(Summary(*Definitions(rows, decorated)), plain);

    // Before block 2 (the template): the items only; before block 0: nothing.
    Tools::SDecalTextOptions marked;
    // Blocks count from 0 across items and templates: One is 0, Two is 1 and T is 2.
    marked.strayMarkBefore = 2;
    const std::string items = Summary(*Definitions(rows, marked));
    // Items come first in a summary, so the part before the word template is what a reader stopped
    // at block 2 has made.
    EXPECT_EQ(items, plain.substr(0, plain.find("template")));
    marked.strayMarkBefore = 0;
    EXPECT_EQ(Summary(*Definitions(rows, marked)), "");
    // There is no block 3, so everything has been read by then and nothing is lost.
    marked.strayMarkBefore = 3;
    EXPECT_EQ(Summary(*Definitions(rows, marked)), plain);
}

TEST_F(GroundDefinitionsTest, EveryCutOfADecoratedTextReadsToItsEnd)
{
    // One item and one template that between them use frames, blend times and both kinds of
    // material rule, so that the cuts fall into many kinds of line.
    Tools::SDecalItemRow item = PlainItem("One");
    item.animations.push_back({true, "", 1, 0.5f, 0.5f, {{1.0f, "a"}, {2.0f, "b"}}});
    item.forbidden = {{"rock", 0.5f}};
    item.required = {{"sand", 0.25f}};
    Tools::SDecalTemplateRow t{"T", {"One"}, 1.0f, 2.0f, 1, 4};
    Tools::SDecalTextOptions options;
    options.comments = true;
    options.unknownWords = true;
    const std::string text = Tools::DecalDefinitionsText({{item}, {t}}, options);
    const std::string whole = Read(text);
    ASSERT_NE(whole.find("template T"), std::string::npos);
    // A cut ends the open blocks: what was read up to it is kept, and no
    // cut reads more than the whole text does.
    for (size_t length = 0; length <= text.size(); ++length) {
        CDefinitions definitions(&library);
        definitions.ReadText(text.substr(0, length));
        EXPECT_LE(definitions.GetItems().size(), 1u) << length;
        EXPECT_LE(definitions.GetTemplates().size(), 1u) << length;
    }
}

TEST_F(GroundDefinitionsTest, TheDemoTextNamesItsItemsAndDecals)
{
    Tools::SDynamicDecalTemplateRecord r;
    // Declared before the definitions and so destroyed after them, which matters because their
    // frames point into it.
    PatchGround::CDynamicDecalTemplates demo;
    std::vector<Tools::SDynamicDecalTemplateRecord> records;
    for (const char* name : {"scorch", "blood", "step"}) {
        // One record serves for all three; only its name changes and the other fields keep their
        // defaults.
        r.name = name;
        records.push_back(r);
    }
    const std::vector<uint8_t> deg = Tools::DynamicDecalTemplateBytes(records, false);
    CBaseMemoryStreamIn in(deg.data(), uint32_t(deg.size()), false, false);
    ASSERT_TRUE(demo.Read(in));
    CDefinitions definitions(&demo);
    definitions.ReadText(Tools::DemoDecalDefinitionsText());
    for (const char* name : {"Explosion", "Death", "Footstep"}) {
        const CTemplate* t = definitions.FindTemplate(name);
        ASSERT_NE(t, nullptr) << name;
        ASSERT_EQ(t->items.size(), 1u) << name;
        // An unknown decal name adds no animation, so a count of 1 shows that the demo text's
        // decal was found among the three names.
        EXPECT_EQ(t->items[0]->animations.size(), 1u) << name;
    }
}

// The ground test around (7.5, 12.5), the middle of patch 0's cell (1, 2),
// with radius 5: that cell and its four edge neighbours, of which the east
// and north ones are rock, the west one sand, the rest ground (slots 0 and
// the unknown-material slot 2).
TEST_F(GroundDefinitionsTest, GroundTestByTheSharesOfTheSampledCells)
{
    struct Case {
        const char* rule;
        std::vector<Tools::SDecalMaterialRow> forbidden;
        std::vector<Tools::SDecalMaterialRow> required;
        float radius;
        float minimumY;
        float maximumY;
        bool fits;
    };
    // Of the five cells, two are rock (0.4), one is sand (0.2) and two are ground (0.4). A
    // forbidden share refuses from its value upwards, and a required one is met from its value
    // upwards. For rock in both lists, 0.4 would break the forbidden 0.3, but the cells count for
    // the required rule alone, which leaves the forbidden count at 0. A forbidden share of 0
    // refuses even without any sand, as 0 reaches 0, while the heights from 5e3 to 6e3 count no
    // cell and so refuse nothing.
    const Case cases[] = {
        {"forbidden rock at exactly its share is refused", {{"rock", 0.4f}}, {}, 5.0f, -1e3f, 1e3f, false},
        {"forbidden rock below its share", {{"rock", 0.41f}}, {}, 5.0f, -1e3f, 1e3f, true},
        {"required rock at exactly its share fits", {}, {{"rock", 0.4f}}, 5.0f, -1e3f, 1e3f, true},
        {"required rock short of its share", {}, {{"rock", 0.41f}}, 5.0f, -1e3f, 1e3f, false},
        {"two slots of one material count together", {}, {{"ground", 0.4f}}, 5.0f, -1e3f, 1e3f, true},
        {"two slots of one material count together, short", {}, {{"ground", 0.41f}}, 5.0f, -1e3f, 1e3f, false},
        {"forbidden sand at its share", {{"sand", 0.2f}}, {}, 5.0f, -1e3f, 1e3f, false},
        {"forbidden sand below its share", {{"sand", 0.21f}}, {}, 5.0f, -1e3f, 1e3f, true},
        {"a material in both lists counts as required only", {{"rock", 0.3f}}, {{"rock", 0.4f}}, 5.0f, -1e3f, 1e3f,
         true},
        {"every rule must hold", {{"sand", 0.5f}}, {{"rock", 0.5f}}, 5.0f, -1e3f, 1e3f, false},
        {"radius 0: the centre cell alone", {}, {{"ground", 1.0f}}, 0.0f, -1e3f, 1e3f, true},
        {"radius 0: nothing of rock", {{"rock", 0.01f}}, {}, 0.0f, -1e3f, 1e3f, true},
        {"no cell counted (above the terrain) fits", {{"ground", 0.0f}}, {{"rock", 1.0f}}, 5.0f, 5e3f, 6e3f, true},
        {"a forbidden share of 0 refuses any counted ground", {{"sand", 0.0f}}, {}, 0.0f, -1e3f, 1e3f, false},
    };
    for (const Case& c : cases) {
        Tools::SDecalItemRow row = PlainItem("x");
        row.forbidden = c.forbidden;
        row.required = c.required;
        row.materialRadius = c.radius;
        auto definitions = Definitions({{row}, {}});
        // The ground test writes its patches and counters into the item, while the lookup hands
        // out a const one.
        CItem& item = const_cast<CItem&>(*definitions->FindItem("x"));
        EXPECT_EQ(item.Fits(world.get(), 7.5f, 12.5f, c.minimumY, c.maximumY), c.fits) << c.rule;
    }
}

TEST_F(GroundDefinitionsTest, GroundTestCountsAcrossPatchesAndKeepsItsCountersSized)
{
    // At (21, 12.5) with radius 5: patch 0's cell (3, 2) (ground), and patch
    // 1's cell (0, 2) (rock), counted twice: the columns on both sides of
    // the patch's edge truncate to 0. Its sand cell (1, 2) is out of reach.
    Tools::SDecalItemRow row = PlainItem("x");
    row.materialRadius = 5.0f;
    row.forbidden = {{"sand", 0.01f}};
    // Both rules have to hold over one common total gathered from two patches; the rock comes from
    // one and the ground from the other.
    row.required = {{"rock", 0.5f}, {"ground", 0.1f}};
    auto definitions = Definitions({{row}, {}});
    CItem& item = const_cast<CItem&>(*definitions->FindItem("x"));
    EXPECT_TRUE(item.Fits(world.get(), 21.0f, 12.5f, -1e3f, 1e3f));
    EXPECT_EQ(item.patches.size(), 2u);
    // The sand rule keeps its counter although no sand was met, so the counters still match the
    // rules by index.
    EXPECT_EQ(item.forbiddenCounts, std::vector<uint32_t>({0}));
    ASSERT_EQ(item.requiredCounts.size(), 2u);
    // Only the order is checked for rock, whose cell is counted more than once; the ground count
    // is exact.
    EXPECT_GT(item.requiredCounts[0], item.requiredCounts[1]);
    EXPECT_EQ(item.requiredCounts[1], 1u);
    // Every test starts its counts afresh.
    EXPECT_TRUE(item.Fits(world.get(), 21.0f, 12.5f, -1e3f, 1e3f));
    // Counts carried over from the first test would give 2 here.
    EXPECT_EQ(item.requiredCounts[1], 1u);
}

TEST_F(GroundDefinitionsTest, AnItemWithoutAnimationsFitsNoGround)
{
    // Filled in by hand instead of by PlainItem, so that the row has no animation.
    Tools::SDecalItemRow row;
    row.name = "x";
    auto definitions = Definitions({{row}, {}});
    CItem& item = const_cast<CItem&>(*definitions->FindItem("x"));
    EXPECT_FALSE(item.Fits(world.get(), 7.5f, 12.5f, -1e3f, 1e3f));
    // At these heights no cell is counted, which lets an item with an animation fit; without one
    // it is refused all the same.
    EXPECT_FALSE(item.Fits(world.get(), 7.5f, 12.5f, 5e3f, 6e3f));
}

TEST_F(GroundDefinitionsTest, AHugeRadiusOrAFarPointEnds)
{
    Tools::SDecalItemRow row = PlainItem("x");
    // Stepping cell by cell over such a span would never end, because adding a cell's width to a
    // float of 1e30 leaves it unchanged. The search has to be held to the terrain.
    row.materialRadius = 1e30f;
    // A required share of 0 is met by any count, so the result does not depend on how much sand is
    // found.
    row.required = {{"sand", 0.0f}};
    auto definitions = Definitions({{row}, {}});
    CItem& item = const_cast<CItem&>(*definitions->FindItem("x"));
    EXPECT_TRUE(item.Fits(world.get(), 7.5f, 12.5f, -1e3f, 1e3f));
    EXPECT_EQ(item.patches.size(), 2u);
    // Changed directly on the item, which is enough for the next test to use it.
    item.materialRadius = 0.0f;
    // So far outside the terrain no cell is counted, and the item fits as it does above the
    // ground.
    EXPECT_TRUE(item.Fits(world.get(), 1e30f, -1e30f, -1e3f, 1e3f));
}

}  // namespace
