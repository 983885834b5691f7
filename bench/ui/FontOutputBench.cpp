// A text of 10,000 glyphs with colour codes output into the interface display
// on the headless device, beside a plain loop that walks the same face
// (advance, kerning, box) and writes the same four vertices per glyph into an
// array. Items are glyphs. Word wrap of the same letters, for its rate.
// goal: 1.5x BM_PlainGlyphLoop for BM_OutputText
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/BaseMemoryStream.h"
#include "display/DspEngine.h"
#include "display/dx9/DspMainDX9.h"
#include "platform/d3d9/core/D3D9Config.h"
#include "tools/ToolWindowedDisplay.h"
#include "tools/ui/ToolFontWriter.h"
#include "ui/UIDisplay.h"
#include "ui/UIFont.h"
#include "ui/UIFontOutput.h"

namespace {

// Reads a font and builds one text in a shared fixture, then times three walks over it.
// BM_OutputText sends the text through the interface's own font output, BM_PlainGlyphLoop lays it
// out by hand from the same face, and BM_WrapText wraps it without its line breaks. The first two
// check for four vertices per glyph, so they rely on the fixture counting letters alone, not
// spaces, colour codes or breaks.
constexpr size_t kGlyphs = 10000;

struct SFixture {
    SFixture()
    {
        SToolRenderedFont rendered = ToolRenderDejaVuFont("dejavu", {14}, 32, 126, 256);
        const std::vector<uint8_t> bytes = ToolWriteFont(rendered.font);
        CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, false);
        font.Read(stream);
        // Words of letters, a colour code every 40 glyphs, a line break every 80.
        const std::u16string letters = u"The quick brown fox jumps over the lazy dog AV Wa To";
        size_t glyphs = 0;
        // Runs until enough glyphs are counted, not characters: a space is added to the text but
        // leaves the count alone.
        for (size_t i = 0; glyphs < kGlyphs; ++i) {
            const char16_t c = letters[i % letters.size()];
            if (c == u' ') {
                text += c;
                continue;
            }
            text += c;
            ++glyphs;
            // Glyph 40 is followed by |c1|, glyph 80 by |c0| and a break, glyph 120 by |c1| again.
            // Each line therefore starts in colour 0.
            if (glyphs % 40 == 0)
                text += (glyphs / 40) % 2 ? u"|c1|" : u"|c0|";
            if (glyphs % 80 == 0)
                text += u'\n';
        }
    }
    CUIFont font;
    std::u16string text;
};

SFixture& Fixture()
{
    static SFixture fixture;
    return fixture;
}

void BM_OutputText(benchmark::State& state)
{
    SFixture& fixture = Fixture();
    CDspMainDX9* display = ToolMakeWindowedDisplay();
    {
        // The enclosing block destroys the interface display and the output before the device is
        // released. The size passes through uint16_t, so kGlyphs may be at most 65519.
        CUIDisplay ui(uint16_t(kGlyphs + 16), 16, 16, 0);
        auto output = CUIFontOutput::CreateForFont(&ui, &fixture.font);
        for (auto _ : state) {
            ui.BeginFrame();
            output->OutputText({0, 0}, fixture.text);
            ui.ClearBatches();
        }
        // One more pass, untimed, because the vertices must be counted before ClearBatches: 40,000
        // are expected.
        ui.BeginFrame();
        output->OutputText({0, 0}, fixture.text);
        if (ui.FontStream().Count() != 4 * kGlyphs)
            state.SkipWithError("not every glyph reached the display");
        ui.ClearBatches();
    }
    state.SetItemsProcessed(int64_t(state.iterations() * kGlyphs));
    display->Release();
    DspClearEngine();
}
BENCHMARK(BM_OutputText)->Unit(benchmark::kMicrosecond);

// Sixteen bytes without padding: four each for position, colour, texture coordinates and mask.
struct SVertex {
    int16_t x, y;
    uint32_t colour;
    int16_t u, v;
    uint32_t mask;
};

void BM_PlainGlyphLoop(benchmark::State& state)
{
    SFixture& fixture = Fixture();
    const SUIFontFace& face = *fixture.font.FindFaceBySize(14);
    // Exactly enough room. The writes below have no bounds check, so the text must not hold more
    // than kGlyphs drawable letters.
    std::vector<SVertex> vertices(4 * kGlyphs);
    const uint32_t colours[2] = {0xFFE0E0E0u, 0xFF00FFFFu};
    for (auto _ : state) {
        size_t n = 0;
        int16_t x = 0, y = 0;
        uint32_t slot = 0;
        const std::u16string& text = fixture.text;
        for (size_t i = 0; i < text.size(); ++i) {
            const char16_t c = text[i];
            // A colour code is four characters, such as |c1|. The digit is two past the first bar;
            // adding 3, plus the loop's own step, moves past the closing bar. The code must be
            // complete.
            if (c == u'|') {
                slot = text[i + 2] - u'0';
                i += 3;
                continue;
            }
            if (c == u'\n') {
                x = 0;
                y = int16_t(y + face.lineHeight);
                continue;
            }
            if (c == u' ') {
                x = int16_t(x + face.spaceWidth);
                continue;
            }
            const SUIFontGlyph* g = face.FindGlyph(uint16_t(c));
            if (g == nullptr)
                continue;
            // The pen moves by a, the box is b wide, and b + c leads to the next glyph. From x =
            // 10 with a = 1, b = 7, c = 1, the box spans 11 to 18 and the pen ends at 19.
            x = int16_t(x + g->a);
            const int16_t top = int16_t(y + g->yOffset);
            const int16_t right = int16_t(x + g->b), bottom = int16_t(top + g->height);
            const uint32_t colour = colours[slot & 1];
            vertices[n++] = {x, top, colour, int16_t(g->left), int16_t(g->top), g->channelMask};
            vertices[n++] = {right, top, colour, int16_t(g->right), int16_t(g->top), g->channelMask};
            vertices[n++] = {x, bottom, colour, int16_t(g->left), int16_t(g->bottom), g->channelMask};
            vertices[n++] = {right, bottom, colour, int16_t(g->right), int16_t(g->bottom), g->channelMask};
            x = int16_t(x + g->b + g->c);
            // The raw next character, which may be a space, a bar or a line break, or 0 at the end
            // of the text. The first pair that matches it is applied.
            const uint16_t next = i + 1 < text.size() ? uint16_t(text[i + 1]) : 0;
            for (const SUIFontKerningPair& pair : g->kerning)
                if (pair.next == next) {
                    x = int16_t(x + pair.adjustment);
                    break;
                }
        }
        // Together with the clobber, this keeps the compiler from dropping vertex writes that
        // nothing reads.
        benchmark::DoNotOptimize(vertices.data());
        benchmark::ClobberMemory();
        if (n != 4 * kGlyphs)
            state.SkipWithError("the loop missed glyphs");
    }
    state.SetItemsProcessed(int64_t(state.iterations() * kGlyphs));
}
BENCHMARK(BM_PlainGlyphLoop)->Unit(benchmark::kMicrosecond);

void BM_WrapText(benchmark::State& state)
{
    SFixture& fixture = Fixture();
    CUIFontOutputBase output(&fixture.font, 0xFFFFFFFFu, 14, 0);
    std::u16string plain;
    // Takes out the line breaks so that the wrap has to find its own; spaces and colour codes
    // stay.
    for (char16_t c : fixture.text)
        if (c != u'\n')
            plain += c;
    std::u16string result;
    for (auto _ : state) {
        benchmark::DoNotOptimize(output.WrapText(300, plain, result));
    }
    // Items here are all characters of plain, spaces and colour codes included, so this rate is
    // not per glyph as above.
    state.SetItemsProcessed(int64_t(state.iterations() * plain.size()));
}
BENCHMARK(BM_WrapText)->Unit(benchmark::kMicrosecond);

}  // namespace
