/*
 * Reads definition texts and their numbers, and makes the effects they name ahead of use. The
 * three number readers share one step that moves the parser past whitespace and comments; if that
 * step fails, the value stays as the caller set it, so callers can put defaults there first.
 */
#include "game/EffectDefinitionText.h"

#include "base/BaseRandom.h"
#include "base/BaseStream.h"
#include "base/UtlScriptParser.h"
#include "game/EffectInstances.h"
#include "visual/VisTemplates.h"

namespace Game::EffectText {

bool ReadWholeText(CBaseStreamIn& stream, uint32_t length, std::string& out)
{
    // Checked before allocating: a length from a damaged directory must not
    // size a buffer the stream cannot fill.
    if (stream.Available() < length) {
        stream.RefuseRead(length);
        return false;
    }
    out.assign(length, '\0');
    if (length > 0)
        stream.Read(out.data(), length);
    // A length of zero also succeeds, with out emptied.
    return true;
}

namespace {

bool SkipToToken(CUtlScriptParser& parser)
{
    return parser.SkipWhitespace() && parser.SkipComments();
}

}  // namespace

void ReadNumber(CUtlScriptParser& parser, float& out)
{
    if (SkipToToken(parser))
        parser.ReadFloat(out);
}

void ReadInteger(CUtlScriptParser& parser, int32_t& out)
{
    if (SkipToToken(parser))
        parser.ReadInt(out);
}

void ReadUnsigned(CUtlScriptParser& parser, uint32_t& out)
{
    if (SkipToToken(parser))
        parser.ReadUInt(out);
}

void PreloadEffect(const Visual::CTemplateManager* templates, uint32_t effectId,
                   Visual::CEffectTemplate*& effectTemplate, std::unique_ptr<Visual::CEffect>& preloaded)
{
    // Id 0 or no manager leaves both outputs untouched; an unknown id sets both to null.
    if (effectId == 0 || !templates)
        return;
    effectTemplate = templates->FindEffectTemplate(effectId);
    preloaded = CreateEffectInstance(effectTemplate, uint32_t(BaseRand()));
}

}  // namespace Game::EffectText
