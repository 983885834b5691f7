#include "game/EffectDefinitionText.h"

#include "base/BaseStream.h"
#include "base/UtlScriptParser.h"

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

}  // namespace Game::EffectText
