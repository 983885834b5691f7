/*
 * Serialises a description file in one forward pass: leading byte, counted name records, middle
 * byte, then counted description records. Everything goes through one stream, whose swap setting
 * is made before the first write. Count and length overrides change only the number written; the
 * real records and text still follow. The demo builder fills the same structure, ready to pass to
 * the writer.
 */
#include "tools/game/ToolEntityDescriptions.h"

#include "base/BaseMemoryStream.h"
#include "tools/visual/ToolTemplateFiles.h"

namespace Tools {

namespace {

void WriteString(CBaseMemoryStreamOut& out, const std::string& text, const std::optional<uint32_t>& length)
{
    // With length 100 and text "abc", 100 is written, then just three bytes and no terminator.
    out.WriteUInt32(length.value_or(uint32_t(text.size())));
    if (!text.empty())
        out.Write(text.data(), uint32_t(text.size()));
}

}  // namespace

std::vector<uint8_t> WriteEntityDescriptionFile(const SEntityDescriptionFile& file, bool swapped)
{
    CBaseMemoryStreamOut out;
    out.SetSwapBytes(swapped);
    out.WriteUInt8(file.leadingByte);
    out.WriteUInt32(file.nameCount.value_or(uint32_t(file.names.size())));
    for (const SEntityNameRecord& record : file.names) {
        out.WriteUInt32(record.id);
        out.WriteUInt8(record.flag);
        WriteString(out, record.name, record.nameLength);
    }
    out.WriteUInt8(file.middleByte);
    out.WriteUInt32(file.descriptionCount.value_or(uint32_t(file.descriptions.size())));
    for (const SEntityDescriptionRecord& record : file.descriptions) {
        out.WriteUInt32(record.id);
        out.WriteUInt8(record.absent);
        // An absent record takes five bytes, its id and this byte; its other fields are ignored
        // even if set, yet it still adds to the default count.
        if (record.absent != 0)
            continue;
        out.WriteUInt8(record.unused);
        out.WriteUInt8(record.byteValue);
        WriteString(out, record.name, record.nameLength);
        out.WriteUInt32(record.value);
        for (uint32_t id : record.templateIds)
            out.WriteUInt32(id);
    }
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell());
}

SEntityDescriptionFile DemoEntityDescriptionFile()
{
    SEntityDescriptionFile file;
    for (uint32_t id : DemoResourceTemplateIds()) {
        const std::string name = "entity" + std::to_string(id);
        file.names.push_back({id, 1, name, std::nullopt});
        SEntityDescriptionRecord record;
        record.id = id;
        record.byteValue = 1;
        record.name = name;
        // Slots 1 and 2 keep 0xFFFFFFFF, and the writer puts out all five.
        record.templateIds[0] = id;
        record.templateIds[3] = kDemoPhysicTemplateId;
        record.templateIds[4] = id + kDemoShadowOffset;
        file.descriptions.push_back(record);
    }
    return file;
}

}  // namespace Tools
