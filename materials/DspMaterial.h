// The material model: every drawable surface carries a material that keeps
// the surface's parameters as read from its record (texture slots, colours,
// scalars, enumeration choices, flags) and, on Begin, has its type's handler
// choose shaders, upload constants, bind textures and set render states.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CBaseStreamIn;
class CDspContext;
class CDspTexture;
class CDspView;

// Ids of four letters, the first in the most significant byte.
constexpr uint32_t DspFourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) << 24 | uint32_t(uint8_t(b)) << 16 | uint32_t(uint8_t(c)) << 8 | uint8_t(d);
}
inline constexpr uint32_t kDspIdDiffuse = DspFourCC('d', 'f', 'f', 's');
inline constexpr uint32_t kDspIdSpecular = DspFourCC('s', 'p', 'c', 'l');
inline constexpr uint32_t kDspIdNormals = DspFourCC('n', 'r', 'm', 's');
inline constexpr uint32_t DspCustomId(uint32_t n) { return DspFourCC('c', 's', 't', char('0' + n)); }

// Blend classes the scene list buckets by.
inline constexpr uint32_t kDspBlendOpaque = 0;
inline constexpr uint32_t kDspBlendRefraction = 2;
inline constexpr uint32_t kDspBlendAlpha = 3;

inline constexpr uint32_t kDspFlagNoShadow = 0x80000000u;

struct SDspMaterialTextureSlot {
    uint32_t id = 0;
    std::string fileName;
    uint32_t mipSkip = 0;
};

struct SDspRgb {
    float r = 0.0f, g = 0.0f, b = 0.0f;
    bool operator==(const SDspRgb&) const = default;
};

struct SDspMaterialColor {
    uint32_t id = 0;
    SDspRgb color;
};

struct SDspMaterialScalar {
    uint32_t id = 0;
    uint32_t bits = 0;  // an f32's bit pattern
};

// What a material type tells tools about itself.
class CDspMaterialDescription {
public:
    struct Texture {
        std::string name;
        uint32_t id;
    };
    struct Color {
        std::string name;
        uint32_t id;
        SDspRgb value;
    };
    struct Scalar {
        std::string name;
        uint32_t id;
        float minimum, maximum, value;
    };
    struct EnumValue {
        std::string name;
        uint32_t value;
    };
    struct Enum {
        std::string name;
        std::vector<EnumValue> values;
    };
    struct Flag {
        std::string name;
        uint32_t mask;
        uint8_t value;
    };

    void AddTexture(const char* name, uint32_t id) { textures.push_back({name, id}); }
    void AddColor(const char* name, uint32_t id) { colors.push_back({name, id, {1.0f, 1.0f, 1.0f}}); }
    void AddColorWithDefault(const char* name, uint32_t id, const SDspRgb& value)
    {
        colors.push_back({name, id, value});
    }
    void AddScalar(const char* name, uint32_t id, float minimum, float maximum, float value)
    {
        scalars.push_back({name, id, minimum, maximum, value});
    }
    void AddEnum(const char* name) { enums.push_back({name, {}}); }
    // Appended to the last enumeration; nothing without one.
    void AddEnumValue(const char* name, uint32_t value);
    void AddFlag(const char* name, uint32_t mask, uint8_t value) { flags.push_back({name, mask, value}); }

    std::string name;
    uint32_t vertexFormat = 0;
    uint32_t word0 = 0;
    std::vector<Texture> textures;
    std::vector<Color> colors;
    std::vector<Scalar> scalars;
    std::vector<Enum> enums;
    std::vector<Flag> flags;
    std::string help;
    uint32_t word1 = 0;
    uint32_t word2 = 0;
};

class CDspMaterial {
public:
    CDspMaterial() = default;
    explicit CDspMaterial(uint32_t blendClass) : blendClass(blendClass) {}
    // Reads the record body after the type code; see RecordDamaged.
    CDspMaterial(uint32_t blendClass, CBaseStreamIn& stream);
    CDspMaterial(const CDspMaterial&) = delete;
    CDspMaterial& operator=(const CDspMaterial&) = delete;
    virtual ~CDspMaterial() = default;

    virtual bool NextPass(CDspView& view, const CDspContext& context, uint32_t pass);
    virtual void EndRender(uint32_t value, bool extraPasses);
    virtual uintptr_t Resolve(uintptr_t value) { return value; }
    // Fixed for the material's life: the scene list keeps the last answer.
    virtual uint16_t GetTypeId() const = 0;
    virtual uint32_t GetBlendMode() const { return blendClass; }
    virtual uint32_t GetLayerMask() const { return 1; }
    virtual CDspTexture* GetTexture(uint32_t id) const;
    virtual void Describe(CDspMaterialDescription& description) const;
    // The vertex elements the draw must feed.
    virtual uint32_t Begin(CDspView& view, const CDspContext& context, const void* instanceData) = 0;

    // The record body: version, four counted lists, the flag word from
    // version 1. A count or length the stream cannot hold stops the read
    // and marks the record damaged.
    bool Read(CBaseStreamIn& stream);
    bool RecordDamaged() const { return damaged_; }

    // The first entry with the id; the outputs stay as they were otherwise.
    bool FindTexture(uint32_t id, std::string& fileName, uint32_t& mipSkip) const;
    bool FindColor(uint32_t id, SDspRgb& color) const;
    bool FindScalar(uint32_t id, float& value) const;
    void CopyFrom(const CDspMaterial& other);

    std::vector<SDspMaterialTextureSlot> textureSlots;
    std::vector<SDspMaterialColor> colors;
    std::vector<SDspMaterialScalar> scalars;
    std::vector<uint32_t> enumValues;
    uint32_t flagWord = 0;
    uint32_t stateWord = 1;
    uint32_t blendClass = kDspBlendOpaque;

private:
    bool damaged_ = false;
};

// The common base of the two-letter family: a render layer chosen by one of
// the record's enumerations, and the no-shadow bit.
class CMtlMaterialBase : public CDspMaterial {
public:
    CMtlMaterialBase(uint32_t blendClass, CBaseStreamIn& stream, uint32_t enumIndex);
    uint32_t GetLayerMask() const override { return layer; }

    // The "Target" enumeration and the "No Shadow" (or "No Fog") flag.
    static void DescribeBase(CDspMaterialDescription& description, bool noFog = false);

    uint32_t layer = 1;
    bool noShadow = false;
};

// A material from a record: the built-in codes here, others offered to the
// registered factories in their order. A code nobody knows reads past the
// common body and gives none (logged once per code); a damaged record gives
// none and sets damaged when given.
CDspMaterial* DspReadMaterial(CBaseStreamIn& stream, bool* damaged = nullptr);
// Forgets which unknown codes were already logged.
void DspResetUnknownMaterialLog();
