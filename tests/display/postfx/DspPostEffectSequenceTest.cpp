/*
 * Checks how a post-effect sequence plays over time and how its file bytes are read and written
 * back. The file cases fill plain tool structs, let the tool's writer turn them into bytes and
 * inspect the sequence or single effect read from those bytes. The playback cases call Play first
 * and then step Update by hand, so results depend on the given steps and not on a clock. Key
 * weights are also checked directly through the static Weight, and the events effect is driven
 * without a sequence by setting its local time before each Update. Each file-based playback case
 * under PostEffectSequence uses events entries, which need no device.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "display/postfx/DspPostEffectEvents.h"
#include "display/postfx/DspPostEffectFilters.h"
#include "display/postfx/DspPostEffectSprites.h"
#include "math/MatScalar.h"
#include "tests/display/postfx/PostFxTestSupport.h"

using namespace postfxtest;

namespace {

// Starts from a fresh vector on each call, so a result holds what is active now and nothing from
// an earlier frame. The pointers still belong to the sequence's entries and must not outlive them.
std::vector<CDspPostEffect*> Active(const CDspPostEffectSequence& sequence)
{
    std::vector<CDspPostEffect*> effects;
    sequence.CollectActive(effects);
    return effects;
}

TEST(PostEffectSequence, AVersionOneFilePlaysAHundredSeconds)
{
    tool::SPfxSequence file;
    file.version = 1;
    file.duration = 7.0f;  // not written before version 2
    // The key lasts 200 s, longer than the expected 100 s, so the stop below comes from the
    // sequence's duration and not from the key running out.
    file.entries.push_back(EventsEntry({Key(0, 200)}));
    bool ok = false;
    auto sequence = ReadSequence(tool::PfxSequenceBytes(file), &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(1u, sequence->entries.size());
    EXPECT_EQ(100.0f, sequence->duration);
    sequence->Play();
    // Whole seconds add up in a float without rounding, so 99 steps give exactly 99 and the next
    // one lands exactly on the limit.
    for (int i = 0; i < 99; ++i)
        sequence->Update(1.0f);
    EXPECT_TRUE(sequence->playing) << "at 99 s";
    sequence->Update(1.0f);
    EXPECT_FALSE(sequence->playing) << "at 100 s";
}

TEST(PostEffectSequence, AnEntryWithoutKeysHasWeightZeroButAdvances)
{
    tool::SPfxSequence file;
    file.entries.push_back(EventsEntry({}));
    file.entries.push_back(EventsEntry({Key(0, 10)}));
    auto sequence = ReadSequence(tool::PfxSequenceBytes(file));
    ASSERT_EQ(2u, sequence->entries.size());
    // A borrowed pointer: the entry keeps ownership, and the pointer is good only while the
    // sequence lives and the entry stays in place.
    CDspPostEffect* keyless = sequence->entries[0].effect.get();
    sequence->Play();
    // The keyless effect's local time must grow 0.5, 1.0, 1.5 while its frame time stays at the
    // 0.5 step. Only its intensity is held at zero, so an effect's clock does not depend on its
    // weight.
    for (int i = 1; i <= 3; ++i) {
        sequence->Update(0.5f);
        EXPECT_EQ(0.0f, keyless->intensity);
        EXPECT_FLOAT_EQ(0.5f * float(i), keyless->localTime);
        EXPECT_EQ(0.5f, keyless->frameTime);
        const auto active = Active(*sequence);
        // Weight zero is what keeps the keyless entry out of the list; the other entry's key
        // covers 0 to 10 s and so stays in it.
        ASSERT_EQ(1u, active.size());
        EXPECT_EQ(sequence->entries[1].effect.get(), active[0]);
    }
}

TEST(PostEffectSequence, TheEarlierOfOverlappingKeysDecides)
{
    // The first key fades in over 2 s; the second covers it without fades.
    SDspPostEffectKey first;
    first.start = 0.0f;
    first.length = 5.0f;
    first.fadeIn.duration = 2.0f;
    SDspPostEffectKey second;
    second.start = 0.5f;
    second.length = 10.0f;
    // At 1 s the first key is halfway through its 2 s fade, 1 / 2 = 0.5. The second key would give
    // 1 at that time, so keys are neither added nor is the largest taken.
    EXPECT_FLOAT_EQ(0.5f, CDspPostEffectSequence::Weight({first, second}, 1.0f));
    // Same keys, swapped. The result changes to 1, so "earlier" means the position in the list and
    // not the start time: the key starting at 0.5 s wins over the one starting at 0.
    EXPECT_FLOAT_EQ(1.0f, CDspPostEffectSequence::Weight({second, first}, 1.0f));
    // The first key covers 0 to 5 s and the second 0.5 to 10.5 s. At 6 s the first no longer
    // applies and the search goes on to the second.
    EXPECT_FLOAT_EQ(1.0f, CDspPostEffectSequence::Weight({first, second}, 6.0f)) << "past the first key";
}

TEST(PostEffectSequence, AKeyWithoutFadesIsOneUpToItsEnd)
{
    SDspPostEffectKey key;
    key.start = 2.0f;
    key.length = 3.0f;
    const std::vector<SDspPostEffectKey> keys = {key};
    // nextafter gives the closest float on the wanted side, which pins the covered range as start
    // included, end excluded: from 2 up to but not including 2 + 3 = 5. Two keys laid end to end
    // therefore never both cover the shared moment.
    EXPECT_EQ(0.0f, CDspPostEffectSequence::Weight(keys, std::nextafter(2.0f, 0.0f)));
    EXPECT_EQ(1.0f, CDspPostEffectSequence::Weight(keys, 2.0f));
    EXPECT_EQ(1.0f, CDspPostEffectSequence::Weight(keys, std::nextafter(5.0f, 0.0f)));
    EXPECT_EQ(0.0f, CDspPostEffectSequence::Weight(keys, 5.0f));
}

TEST(PostEffectSequence, WithoutLoopTheDurationStopsIt)
{
    tool::SPfxSequence file;
    file.duration = 2.0f;
    // The key runs to 5 s, past the 2 s duration, so the effect would still have weight when the
    // sequence ends.
    file.entries.push_back(EventsEntry({Key(0, 5)}));
    auto sequence = ReadSequence(tool::PfxSequenceBytes(file));
    sequence->Play();
    sequence->Update(1.5f);
    ASSERT_EQ(1u, Active(*sequence).size());
    // 1.5 + 0.5 reaches the duration exactly, and reaching it is enough to stop. Both the sequence
    // time and the effect's local time go back to 0. The key covers time 0 as well, yet nothing
    // may be active once playback has stopped.
    sequence->Update(0.5f);
    EXPECT_FALSE(sequence->playing);
    EXPECT_EQ(0.0f, sequence->time);
    EXPECT_EQ(0.0f, sequence->entries[0].effect->localTime);
    EXPECT_TRUE(Active(*sequence).empty());
}

TEST(PostEffectSequence, WithLoopItRestartsAtZeroDroppingTheOvershoot)
{
    tool::SPfxSequence file;
    file.duration = 2.0f;
    file.entries.push_back(EventsEntry({Key(0, 5)}));
    auto sequence = ReadSequence(tool::PfxSequenceBytes(file));
    sequence->loop = true;
    sequence->Play();
    sequence->Update(1.5f);
    sequence->Update(0.8f);  // 2.3 s: 0.3 s beyond
    EXPECT_TRUE(sequence->playing);
    // Time becomes 0 and not the 0.3 s left over, while the effect's local time ends at the full
    // 0.8 s step. After a restart the two clocks therefore differ, and code must not take one for
    // the other.
    EXPECT_EQ(0.0f, sequence->time);
    // The restart resets the local time, then the frame advances it.
    EXPECT_FLOAT_EQ(0.8f, sequence->entries[0].effect->localTime);
}

TEST(PostEffectSequence, PlayKeepsATimeBelowTheDuration)
{
    tool::SPfxSequence file;
    file.duration = 5.0f;
    file.entries.push_back(EventsEntry({Key(0, 5)}));
    auto sequence = ReadSequence(tool::PfxSequenceBytes(file));
    sequence->Play();
    sequence->Update(1.0f);
    // A second Play while the time, 1 s, is below the 5 s duration goes on from there. Stop is the
    // call that rewinds to 0.
    sequence->Play();
    EXPECT_EQ(1.0f, sequence->time);
    sequence->Stop();
    EXPECT_EQ(0.0f, sequence->time);
    EXPECT_FALSE(sequence->playing);
}

TEST(PostEffectSequence, FadeCurvesWeighTheKey)
{
    // A fade-in of 1 s read at 0.25 s, exponent 3.
    const std::pair<uint32_t, float> cases[] = {
        {1, 0.015625f},
        {2, 0.578125f},
        {3, std::sin(MatPi / 8.0f)},
        {4, std::pow(std::sin(MatPi / 8.0f), 3.0f)},
        {7, 0.25f},
    };
    // With t = 0.25: curve 1 is t cubed, 0.015625; curve 2 is 1 - 0.75 cubed = 0.578125; curve 3
    // is the sine of t times a quarter turn and ignores the exponent; curve 4 raises that sine to
    // the exponent; value 7 gives t itself.
    for (const auto& [curve, expected] : cases) {
        tool::SPfxKey key = Key(0, 10, 1.0f);
        key.fadeIn.curve = curve;
        key.fadeIn.exponent = 3.0f;
        tool::SPfxSequence file;
        file.entries.push_back(EventsEntry({key}));
        auto sequence = ReadSequence(tool::PfxSequenceBytes(file));
        sequence->Play();
        sequence->Update(0.25f);
        EXPECT_NEAR(expected, sequence->entries[0].effect->intensity, 1e-6f) << "curve " << curve;
    }
}

TEST(PostEffectSequence, AFadeOutEasesTowardsTheKeysEnd)
{
    // The key ends at 4 s and its fade-out takes the last 2 s, so the fade runs from 2 s to 4 s.
    tool::SPfxKey key = Key(0, 4, 0, 2);
    key.fadeOut.curve = 1;
    key.fadeOut.exponent = 2.0f;
    tool::SPfxSequence file;
    file.entries.push_back(EventsEntry({key}));
    auto sequence = ReadSequence(tool::PfxSequenceBytes(file));
    sequence->Play();
    sequence->Update(3.0f);  // 1 s before the end of a 2 s fade: (0.5)^2
    EXPECT_FLOAT_EQ(0.25f, sequence->entries[0].effect->intensity);
}

// ---- the file -------------------------------------------------------------

TEST(PostEffectFile, GlowRecordsOfEachVersion)
{
    tool::SPfxGlow glow;
    glow.spare = true;
    glow.thresholds[0] = 0.25f;
    for (const uint32_t version : {1u, 2u, 3u}) {
        SCOPED_TRACE(version);
        glow.version = version;
        const std::vector<uint8_t> bytes = tool::PfxRecord(glow);
        // version, passes, preset, colour, size, flag, thresholds.
        const size_t expected = 4 * 3 + 16 + 8 + (version >= 3 ? 1 : 4) + (version >= 2 ? 12 : 0);
        // The sizes come to 40, 52 and 49 bytes. Version 2 adds the 12 bytes of thresholds, and
        // version 3 shrinks the flag from four bytes to one, so a newer record is not always
        // longer.
        EXPECT_EQ(expected, bytes.size());
        auto effect = ReadRecord(tool::kPfxGlow, bytes);
        ASSERT_NE(nullptr, effect);
        // ReadRecord returns the base type. The cast is valid because the kind passed to it
        // decides which class is created.
        auto& read = static_cast<CDspPostEffectGlow&>(*effect);
        EXPECT_TRUE(read.spare);
        // Version 1 has no thresholds, so they must read as 0 even though the tool struct holds
        // values. The 0.6, the width and the pass count are not set in this case and come from the
        // tool struct's own defaults.
        EXPECT_EQ(version >= 2 ? 0.25f : 0.0f, read.thresholds[0]);
        EXPECT_EQ(version >= 2 ? 0.6f : 0.0f, read.thresholds[1]);
        EXPECT_EQ(160u, read.width);
        EXPECT_EQ(2u, read.passCount);
    }
}

TEST(PostEffectFile, OlderRecordsOfTheOtherKindsReadWithTheirFallbacks)
{
    tool::SPfxBlur blur;
    blur.mask = true;
    blur.maskName = "mask.dds";
    blur.offset[0] = 0.3f;
    blur.directional = true;
    blur.angle = 1.0f;
    // The same filled struct is written at each version, so a field the version lacks is dropped
    // by the writer and must come back as 0 or false. The offset appears from version 2, the
    // direction and angle from version 3, and the mask name is there in all four.
    for (const uint32_t version : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(version);
        blur.version = version;
        auto effect = ReadRecord(tool::kPfxBlur, tool::PfxRecord(blur));
        ASSERT_NE(nullptr, effect);
        auto& read = static_cast<CDspPostEffectBlur&>(*effect);
        EXPECT_EQ("mask.dds", read.maskName);
        EXPECT_EQ(version >= 2 ? 0.3f : 0.0f, read.offset[0]);
        EXPECT_EQ(version >= 3, read.directional);
        EXPECT_EQ(version >= 3 ? 1.0f : 0.0f, read.angle);
    }
    tool::SPfxColorMatrix matrix;
    matrix.layers = true;
    matrix.layer[2].name = "clouds.dds";
    matrix.layer[2].tile = false;
    matrix.version = 1;
    auto effect = ReadRecord(tool::kPfxColorMatrix, tool::PfxRecord(matrix));
    ASSERT_NE(nullptr, effect);
    auto& read = static_cast<CDspPostEffectColorMatrix&>(*effect);
    EXPECT_EQ("clouds.dds", read.layers[2].name);
    EXPECT_FALSE(read.layers[2].tile);
    // Only layer 2 had its tile flag cleared, so layer 1 must still be true; this catches flags
    // read for the wrong layer.
    EXPECT_TRUE(read.layers[1].tile);
    tool::SPfxOverlay overlay;
    overlay.version = 1;
    overlay.refraction = true;
    overlay.count = 3;
    // Assigning here destroys the matrix effect, so the reference read taken from it must not be
    // used after this line.
    effect = ReadRecord(tool::kPfxOverlay, tool::PfxRecord(overlay));
    ASSERT_NE(nullptr, effect);
    EXPECT_TRUE(static_cast<CDspPostEffectOverlay&>(*effect).refraction);
}

// Every kind at the version the program writes: read, then written back.
TEST(PostEffectFile, EveryKindWrittenThenReadGivesEqualRecordsAndBytes)
{
    tool::SPfxGlow glow;
    glow.spare = true;
    glow.preset = 4;
    tool::SPfxBlur blur;
    blur.mask = true;
    blur.maskName = "mask.dds";
    blur.offset[1] = -0.2f;
    blur.directional = true;
    blur.angle = 0.7f;
    // The plain blur and plain matrix keep the struct defaults, so these two kinds are tried both
    // with and without the settings made on their counterparts.
    tool::SPfxBlur plainBlur;
    tool::SPfxColorMatrix matrix;
    matrix.desaturation[0] = 0.3f;
    matrix.layers = true;
    matrix.layer[0].name = "a.dds";
    matrix.layer[1].tile = false;
    tool::SPfxColorMatrix plainMatrix;
    tool::SPfxOverlay overlay;
    overlay.refraction = true;
    overlay.first = "drops.dds";
    overlay.second = "drops_n.dds";
    overlay.count = 5;
    overlay.countSpread = 7;
    tool::SPfxSlideShow show;
    tool::SPfxSlide slide;
    slide.texture = "logo.dds";
    slide.keys[1].angle = 2.0f;
    show.slides = {slide, slide};
    tool::SPfxGammaRamp ramp;
    ramp.strength[3] = 0.4f;
    tool::SPfxEvents events;
    tool::SPfxEvent event;
    event.type = 3;
    event.values[2] = 0xDEADBEEF;
    event.first = "boom.wav";
    events.events = {event};
    // Fields are set to distinct values because the check compares bytes: a value lost or
    // misplaced in either reading or writing then shows as a difference.
    const std::pair<uint32_t, std::vector<uint8_t>> records[] = {
        {tool::kPfxGlow, tool::PfxRecord(glow)},
        {tool::kPfxBlur, tool::PfxRecord(blur)},
        {tool::kPfxBlur, tool::PfxRecord(plainBlur)},
        {tool::kPfxColorMatrix, tool::PfxRecord(matrix)},
        {tool::kPfxColorMatrix, tool::PfxRecord(plainMatrix)},
        {tool::kPfxOverlay, tool::PfxRecord(overlay)},
        {tool::kPfxSlideShow, tool::PfxRecord(show)},
        {tool::kPfxGammaRamp, tool::PfxRecord(ramp)},
        {tool::kPfxEvents, tool::PfxRecord(events)},
    };
    for (const auto& [kind, bytes] : records) {
        SCOPED_TRACE(kind);
        auto effect = ReadRecord(kind, bytes);
        ASSERT_NE(nullptr, effect);
        // The kind number in the file and the effect's type id must be the same number, since the
        // id is what identifies the effect when it is stored again.
        EXPECT_EQ(kind, effect->GetTypeId());
        const std::vector<uint8_t> written = Written(*effect);
        EXPECT_EQ(bytes, written);
        auto again = ReadRecord(kind, written);
        ASSERT_NE(nullptr, again);
        EXPECT_EQ(written, Written(*again));
    }
}

TEST(PostEffectFile, KindBytesWolgSelectTheGlow)
{
    // Written by hand, so the layout is checked without the tool's writer: version 2, then
    // 0x41200000, which is 10.0 as a float, then an entry count of 1 and the kind. Numbers are
    // stored low byte first, so the kind's letters appear in reverse.
    std::vector<uint8_t> bytes = {2, 0, 0, 0, 0, 0, 0x20, 0x41, 1, 0, 0, 0, 'w', 'o', 'l', 'g'};
    const std::vector<uint8_t> glow = tool::PfxRecord(tool::SPfxGlow{});
    bytes.insert(bytes.end(), glow.begin(), glow.end());
    // The key count follows the record; zero means that the entry has no keys.
    bytes.insert(bytes.end(), {0, 0, 0, 0});
    auto sequence = ReadSequence(bytes);
    ASSERT_EQ(1u, sequence->entries.size());
    ASSERT_NE(nullptr, sequence->entries[0].effect);
    EXPECT_EQ(uint32_t(kDspPostFxGlow), sequence->entries[0].effect->GetTypeId());
    EXPECT_EQ(10.0f, sequence->duration);
}

TEST(PostEffectFile, ReadingStopsAtAnUnknownKindAndLogsIt)
{
    tool::SPfxSequence file;
    file.entries.push_back(tool::PfxEntry(tool::kPfxGlow, tool::SPfxGlow{}, {Key(0, 10)}));
    // The kind is followed directly by its record with no length in between, so the reader cannot
    // tell where an unknown record ends. The valid glow after it is therefore lost too, while the
    // entry before it is kept and the read still counts as successful.
    file.entries.push_back({0x7A7A7A7A, {1, 2, 3, 4, 5, 6, 7, 8}, {Key(0, 10)}});
    file.entries.push_back(tool::PfxEntry(tool::kPfxGlow, tool::SPfxGlow{}, {Key(0, 10)}));
    CLogCapture log;
    bool ok = false;
    auto sequence = ReadSequence(tool::PfxSequenceBytes(file), &ok);
    EXPECT_TRUE(ok);
    ASSERT_EQ(1u, sequence->entries.size());
    ASSERT_NE(nullptr, sequence->entries[0].effect);
    ASSERT_EQ(1u, log.Lines().size());
    // The one log line must carry both the name that ReadSequence passes in and the kind in
    // hexadecimal, enough to find the bad entry.
    EXPECT_NE(std::string::npos, log.Lines()[0].find("test.pfx"));
    EXPECT_NE(std::string::npos, log.Lines()[0].find("0x7A7A7A7A"));
    sequence->Play();
    sequence->Update(0.1f);
    EXPECT_EQ(1u, Active(*sequence).size()) << "the entry before it plays";
}

TEST(PostEffectFile, AShortOrInconsistentFileReadsAsAnEmptySequence)
{
    tool::SPfxSlideShow show;
    show.slides.resize(2);
    tool::SPfxSequence file;
    file.entries.push_back(tool::PfxEntry(tool::kPfxSlideShow, show, {Key(0, 10)}));
    file.entries.push_back(EventsEntry({Key(0, 1)}));
    const std::vector<uint8_t> whole = tool::PfxSequenceBytes(file);
    {
        // The uncut file has to read first; otherwise the failures below could come from the file
        // itself and not from the cuts.
        bool ok = false;
        auto sequence = ReadSequence(whole, &ok);
        ASSERT_TRUE(ok);
        ASSERT_EQ(2u, sequence->entries.size());
    }
    // Every third length is tried, from the empty file up to just short of the whole, so cuts fall
    // inside headers, records and keys. Unlike an unknown kind, a short file fails the read and
    // leaves no entries, not even those that came before the cut.
    for (size_t cut = 0; cut < whole.size(); cut += 3) {
        // Capturing clears the shared list of lines, so a new capture for each cut is what lets
        // the count below be exactly one.
        CLogCapture log;
        bool ok = true;
        auto sequence = ReadSequence(std::vector<uint8_t>(whole.begin(), whole.begin() + long(cut)), &ok);
        EXPECT_FALSE(ok) << cut;
        EXPECT_TRUE(sequence->entries.empty()) << cut;
        EXPECT_EQ(1u, log.Lines().size()) << cut;
    }
    // Counts far beyond the bytes left: entries, slides, events, keys, texts.
    const uint32_t huge = 0x7FFFFFFF;
    std::vector<std::vector<uint8_t>> damaged;
    tool::SPfxSequence many;
    many.entries.push_back(EventsEntry({}));
    std::vector<uint8_t> bytes = tool::PfxSequenceBytes(many);
    // Offsets used here: version at 0, duration at 4, entry count at 8, kind at 12, record from
    // 16. The record's own count sits at 20, after its first four bytes, and its first item starts
    // at 24.
    std::memcpy(&bytes[8], &huge, 4);  // entry count
    damaged.push_back(bytes);
    bytes = tool::PfxSequenceBytes(many);
    // The only entry was written without keys, so its key count is the last four bytes of the
    // file. Adding keys or entries to this sequence would move it.
    std::memcpy(&bytes[bytes.size() - 4], &huge, 4);  // key count
    damaged.push_back(bytes);
    bytes = tool::PfxSequenceBytes(many);
    std::memcpy(&bytes[20], &huge, 4);  // event count
    damaged.push_back(bytes);
    tool::SPfxSequence slides;
    slides.entries.push_back(tool::PfxEntry(tool::kPfxSlideShow, show));
    bytes = tool::PfxSequenceBytes(slides);
    std::memcpy(&bytes[20], &huge, 4);  // slide count
    damaged.push_back(bytes);
    bytes = tool::PfxSequenceBytes(slides);
    std::memcpy(&bytes[24], &huge, 4);  // first texture name's length
    damaged.push_back(bytes);
    for (size_t i = 0; i < damaged.size(); ++i) {
        CLogCapture log;
        bool ok = true;
        auto sequence = ReadSequence(damaged[i], &ok);
        EXPECT_FALSE(ok) << i;
        EXPECT_TRUE(sequence->entries.empty()) << i;
    }
}

TEST(PostEffectFile, TheDemoSequencesRead)
{
    // The files are held by the braced list until the loop ends, so taking each by reference is
    // enough.
    for (const auto& bytes : {tool::PfxFadeInFile(), tool::PfxCombatHudFile()}) {
        bool ok = false;
        auto sequence = ReadSequence(bytes, &ok);
        EXPECT_TRUE(ok);
        EXPECT_FALSE(sequence->entries.empty());
        for (const auto& entry : sequence->entries)
            EXPECT_NE(nullptr, entry.effect);
    }
}

// ---- events -----------------------------------------------------------------

struct CRecordingListener : CDspPostEffectEventListener {
    void OnEvent(uint32_t type, const uint32_t (&values)[4], const uint32_t (&)[2], const std::string& first,
                 const std::string&) override
    {
        // Packs type, second value and first text into one string, so a single comparison checks
        // them together: type 0, value 7 and shot.wav give "0:7:shot.wav". The other arguments are
        // ignored.
        fired.push_back(std::to_string(type) + ":" + std::to_string(values[1]) + ":" + first);
    }
    std::vector<std::string> fired;
};

TEST(PostEffectEvents, RewoundEventsFireAgainOnlyWithAListener)
{
    CDspPostEffectEvents events;
    SDspPostEffectEvent a;
    a.time = 0.5f;
    a.type = 0;
    a.values[1] = 7;
    a.first = "shot.wav";
    SDspPostEffectEvent b;
    b.time = 2.0f;
    b.type = 1;
    events.events = {a, b};
    CRecordingListener listener;
    events.localTime = 1.0f;
    // At 1 s only the event at 0.5 s is due; the one at 2 s has to wait for the next call.
    events.Update(1.0f, &listener);
    EXPECT_EQ(std::vector<std::string>{"0:7:shot.wav"}, listener.fired);
    events.localTime = 3.0f;
    events.Update(2.0f, &listener);
    EXPECT_EQ(2u, listener.fired.size());
    events.localTime = 3.5f;
    events.Update(0.5f, &listener);
    EXPECT_EQ(2u, listener.fired.size()) << "each fires once";

    // Rewound: both fire again.
    events.localTime = 2.5f;
    // The local time falls from 3.5 to 2.5, and that step back is what re-arms the events. Both
    // fire at once although the step is only 0.1 s, so an event is due when its time has been
    // reached, not only when it lies within the last step.
    events.Update(0.1f, &listener);
    EXPECT_EQ(4u, listener.fired.size());

    // Rewound without a listener: re-armed, nothing fires.
    CRecordingListener none;
    events.localTime = 0.1f;
    // Going back to 0.1 s clears the fired marks even with no listener to call. Neither event is
    // due yet, so the marks stay clear.
    events.Update(0.1f, nullptr);
    for (const SDspPostEffectEvent& event : events.events)
        EXPECT_FALSE(event.fired);
    events.localTime = 0.2f;
    // Still before the first event at 0.5 s, so a listener that joins now must not receive
    // anything from the earlier run.
    events.Update(0.1f, &none);
    EXPECT_TRUE(none.fired.empty());
}

TEST(PostEffectEvents, TheTimelineNamesEachEvent)
{
    CDspPostEffectEvents events;
    events.events.resize(3);
    events.events[0].time = 1.5f;
    events.events[0].type = 3;
    events.events[1].type = 10;
    events.events[2].type = 11;  // beyond the table
    std::vector<SDspTimelineItem> items;
    events.DescribeTimeline(items);
    // One item per event, in the same order, even for a type beyond the table, so an item's index
    // can be used to find its event.
    ASSERT_EQ(3u, items.size());
    EXPECT_EQ("Camera FOV", items[0].label);
    EXPECT_EQ(1.5f, items[0].start);
    // An event is a moment and not a span, so its item starts at the event's time and has no
    // length.
    EXPECT_EQ(0.0f, items[0].length);
    EXPECT_EQ("Custom 4", items[1].label);
    EXPECT_EQ("", items[2].label);
}

}  // namespace
