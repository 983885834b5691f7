// The order previews: overlays that show what an order will do before and
// while it is given. Route markers along a planned path, a ribbon along a
// throw arc, a band from shooter to target, a fan of a character's view and
// a ground arrow for a facing order. The ribbon and the arrow keep fixed
// buffers and are shaped by a few constant registers a frame; the route
// rebuilds its buffer for each new route.
#pragma once

#include "display/DspVertices.h"
#include "game/WorldViewItem.h"
#include "math/MatVector.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class CDspMonoColorMaterial;
class CDspStaticMesh;
class CDspStdIndices;
class CDspStdTexture;
class CShdPS_Aiming;
class CShdPS_ArrowDisplay;
class CShdPS_CurveDisplay;
class CShdPS_WorldCursor;
class CShdVS_Aiming;
class CShdVS_ArrowDisplay;
class CShdVS_CurveDisplay;
class CShdVS_WorldCursor;

namespace Game::Kv {

// The 4-byte abstract vertex of the ribbon and the arrow: a colour read as
// blend weight 0 (red the side, green the index, blue the fraction or
// weight).
using CCurveVertices = TDspFormatVertices<0x4>;
using CArrowVertices = TDspFormatVertices<0x4>;

class CPlayerPreview : public CWorldViewItem {
public:
    static constexpr uint32_t kStencilMode = 4;
    static constexpr uint32_t kBlendedMode = 7;
    static constexpr uint32_t kPlanMode = 8;
    enum : int32_t { CULL_NONE = 0, CULL_CLOCKWISE = 1, CULL_COUNTER_CLOCKWISE = 2 };

    // Whether the preview draws in the view's current mode; sets the state
    // it draws with.
    bool BeginPreviewPass(CDspView& view) const;
    void EndPreviewPass(CDspView& view) const;

    uint8_t planModeLayer = 0;
    uint8_t stencilMask = 0;
    int32_t cullMode = CULL_COUNTER_CLOCKWISE;
    uint8_t visible = 0;

protected:
    CPlayerPreview(bool planLayer, bool stencil, int32_t cull);
    // The pass the preview draws its colour in.
    uint32_t ColourPass() const { return planModeLayer != 0 ? kPlanMode : kBlendedMode; }
    ~CPlayerPreview() = default;
    // Identity world, the declaration, the buffer as stream 0 and the
    // indices when there are any.
    static void BindBuffers(CDspView& view, uint32_t declaration, const CDspVertices& vertices,
                            const CDspStdIndices* indices);
};

// A marker along a route: where it stands and where it faces (radians).
struct SRouteMarker {
    CMatVector3 position;
    float heading = 0.0f;
};

struct SRoute {
    std::vector<SRouteMarker> markers;
    CMatVector3 destination;
};

class CPlayerPathPreview final : public CPlayerPreview {
public:
    static constexpr uint32_t kVertexCapacity = 4000;
    static constexpr float kPhaseStep = 0.62831855f;

    CPlayerPathPreview();
    ~CPlayerPathPreview();

    void SetTime(float t) { time = 6.0f * t; }
    void SetRoute(const SRoute& route);
    void Render(CDspView& view, CDspContext& context) override;

    int32_t GetTriangleCount() const { return triangleCount; }
    float GetTime() const { return time; }
    CDspStdColoredVertices& GetVertices() { return *vertices; }

    std::array<float, 3> colour = {0.5f, 1.0f, 0.5f};
    uint8_t alpha = 190;

private:
    std::unique_ptr<CDspStdTexture> texture;
    std::unique_ptr<CShdPS_WorldCursor> pixelShader;
    std::unique_ptr<CShdVS_WorldCursor> vertexShader;
    std::unique_ptr<CDspStdColoredVertices> vertices;
    uint32_t declaration = 0;
    int32_t triangleCount = 0;
    float time = 0.0f;
};

class CPlayerCurvePreview final : public CPlayerPreview {
public:
    static constexpr int32_t kSubdivisions = 3;
    static constexpr int32_t kSegmentCapacity = 117;
    static constexpr int32_t kVertexCount = 236;
    static constexpr int32_t kTriangleCount = 234;
    static constexpr int32_t kMaxPoints = 40;
    static constexpr int32_t kPointRegister = 11;
    static constexpr int32_t kBasisRegister = 131;
    static constexpr float kHalfWidth = 1.5f;
    // About one texture repeat per five units.
    static constexpr float kRepeatsPerUnit = 0.1995f;
    static constexpr float kScrollSpeed = 2.5f;

    explicit CPlayerCurvePreview(bool planLayer);
    ~CPlayerCurvePreview();

    void SetPoints(const std::vector<CMatVector3>& points);
    void SetTime(float t) { scroll = -kScrollSpeed * t; }
    void Advance(float dt) { scroll -= kScrollSpeed * dt; }
    void SetColour(float red, float green, float blue, float alphaValue);
    void Render(CDspView& view, CDspContext& context) override;

    int32_t GetPointCount() const { return pointCount; }
    // Twelve floats a point: position and v, tangent and 0, side and half
    // width.
    const float* GetControlPoint(int32_t index) const { return controlPoints[size_t(index)].data(); }
    float GetScroll() const { return scroll; }
    const std::array<float, 4>& GetColour() const { return colour; }
    CCurveVertices& GetVertices() { return *vertices; }
    CDspStdIndices& GetIndices() { return *indices; }

private:
    std::unique_ptr<CDspStdTexture> texture;
    std::unique_ptr<CShdPS_CurveDisplay> pixelShader;
    std::unique_ptr<CShdVS_CurveDisplay> vertexShader;
    std::unique_ptr<CCurveVertices> vertices;
    std::unique_ptr<CDspStdIndices> indices;
    uint32_t declaration = 0;
    float scroll = 0.0f;
    std::array<float, 4> colour = {0.3f, 1.0f, 0.3f, 0.7f};
    int32_t pointCount = 0;
    std::array<std::array<float, 12>, kMaxPoints> controlPoints{};
};

class CPlayerAimingPreview final : public CPlayerPreview {
public:
    explicit CPlayerAimingPreview(float halfWidth);
    ~CPlayerAimingPreview();

    void SetColour(int32_t index, float red, float green, float blue, float alphaValue);
    void SetLine(const CMatVector3& from, const CMatVector3& to);
    void Render(CDspView& view, CDspContext& context) override;

    const std::array<float, 4>& GetSide() const { return side; }
    const std::array<float, 4>& GetColour(int32_t index) const { return index == 0 ? startColour : endColour; }

private:
    float halfWidth;
    std::unique_ptr<CShdPS_Aiming> pixelShader;
    std::unique_ptr<CShdVS_Aiming> vertexShader;
    std::unique_ptr<CDspSimpleVertices> vertices;
    uint32_t declaration = 0;
    std::array<float, 4> startColour = {0.4f, 0.9f, 0.4f, 0.6f};
    std::array<float, 4> endColour = {0.6f, 1.0f, 0.6f, 1.0f};
    std::array<float, 4> start{};
    std::array<float, 4> end{};
    std::array<float, 4> side{};
};

class CPlayerSightPreview final : public CPlayerPreview {
public:
    static constexpr uint8_t kRays = 120;

    CPlayerSightPreview();
    ~CPlayerSightPreview();

    // The angle in degrees is half the fan's opening.
    void SetSight(const CMatVector3& origin, float heading, float range, float angle);
    void Render(CDspView& view, CDspContext& context) override;

    CDspStaticMesh* GetMesh() const { return mesh.get(); }
    float GetConeAngle() const { return coneAngle; }
    // Callers may replace it with another mono-colour material.
    std::unique_ptr<CDspMonoColorMaterial> material;

private:
    CMatVector3 origin;
    float heading = 0.0f;
    float coneAngle = 0.0f;
    float range = 0.0f;
    std::unique_ptr<CDspStaticMesh> mesh;
    std::vector<CMatVector3> fanVertices;
    std::vector<uint16_t> fanIndices;
};

class CPlayerArrowPreview final : public CPlayerPreview {
public:
    static constexpr int32_t kPointRegister = 11;
    static constexpr float kRayLength = 10.0f;

    CPlayerArrowPreview(bool planLayer, int32_t capacity);
    ~CPlayerArrowPreview();

    void SetColour(float red, float green, float blue, float alphaValue);
    // Points every segment length along the ground from one point to the
    // other, each set on what lies below it; nothing for a length of 0 or
    // less.
    void SetPath(const CMatVector3& from, const CMatVector3& to, float segmentLength, float height);
    void SetPoints(const std::vector<CMatVector3>& positions, const CMatVector3& sideVector);
    void Render(CDspView& view, CDspContext& context) override;

    int32_t GetCapacity() const { return capacity; }
    int32_t GetSegmentsInUse() const { return segmentsInUse; }
    // Position and v.
    const std::array<float, 4>& GetPoint(int32_t index) const { return points[size_t(index)]; }
    const std::array<float, 4>& GetSide() const { return side; }
    CArrowVertices& GetVertices() { return *vertices; }

private:
    int32_t capacity;
    int32_t segmentsInUse = 0;
    std::unique_ptr<CDspStdTexture> texture;
    std::unique_ptr<CShdPS_ArrowDisplay> pixelShader;
    std::unique_ptr<CShdVS_ArrowDisplay> vertexShader;
    std::unique_ptr<CArrowVertices> vertices;
    std::unique_ptr<CDspStdIndices> indices;
    uint32_t declaration = 0;
    std::array<float, 4> colour = {0.5f, 1.0f, 0.5f, 0.6f};
    std::vector<std::array<float, 4>> points;
    // The ground points of the last path, kept so that a path set every
    // frame asks for no room.
    std::vector<CMatVector3> pathPoints;
    std::array<float, 4> side = {0.0f, 0.0f, 0.0f, 1.0f};
};

// The ribbon's indices for a number of segments: two triangles a segment
// over the pairs of vertices.
void FillRibbonIndices(uint16_t* out, int32_t segments);

}  // namespace Game::Kv
