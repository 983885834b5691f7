// C++ references of the particle shader programs, written from what each
// program computes, and the input layout the pixel programs read (which
// the vertex programs write). Tests run the generated texts in the shader
// interpreter and compare with these.
#pragma once

#include <cstdint>

namespace platform::d3d9::shader {
class ShaderInterpreter;
struct ShaderRegisters;
}  // namespace platform::d3d9::shader

enum class EFdxPixelBlend { Standard, Add, Multiply };

// What a particle pixel program reads. Light vectors and colour rows are
// used with "normal_mapping" only: rows[c][k] is channel c of light k
// (0 the directional light, 1 to 3 the points).
struct SFdxPixelInputs {
    float colour[4];  // vertex colour
    float second[4];  // rgb ambient term of the normal-map lighting, a frame blend
    float uv[4];      // main frame (x, y) and second frame (z, w)
    float light[4];
    float points[3][4];
    float rows[3][4];
    float fog[4];  // fog colour rgb, factor w (1 = no fog)
    float mainTexel[4];
    float frameTexel[4];
    float normalTexel[4];
    float c0[4];
    float c1[4];
};

void FdxPixelReference(EFdxPixelBlend blend, uint32_t flags, const SFdxPixelInputs& in, float out[4]);

// Writes the inputs into the interpreter's input registers by semantic:
// color0 colour, color1 second, texcoord0 uv, texcoord1 the light vector,
// texcoord2 to 4 the points, texcoord5 to 7 the colour rows, fog0 the fog;
// with "normal_mapping" and three points every register is taken and the
// fog rides in the w of texcoord1 to 4. Also sets c0 and c1.
void FdxLoadPixelInputs(platform::d3d9::shader::ShaderInterpreter& interpreter,
                        platform::d3d9::shader::ShaderRegisters& io, uint32_t flags, const SFdxPixelInputs& in);

// What a particle vertex program writes.
struct SFdxVertexOutputs {
    float position[4];
    float colour[4];
    float uv[4];
    float fog;  // the fog factor of the "fog" variants
};

// A vertex colour as Direct3D reads its bytes: (byte 2, byte 1, byte 0,
// byte 3) / 255.
void FdxColourFromBytes(const uint8_t bytes[4], float colour[4]);

// The trail: point i in points[2i] (position, age) and points[2i + 1]
// (tangent, -); the vertex bytes say t x 255 (0), segment (1), side (2).
struct SFdxTrailInputs {
    const float (*points)[4];
    float ramp[16][4];
    float viewProjection[4][4];
    float basis[4][4];
    float rows[3][4];
    float mapping[4];
    float element[4];
    float envelope[4];
    uint8_t bytes[4];
};
void FdxTrailReference(const SFdxTrailInputs& in, SFdxVertexOutputs& out);

// The lightning: point i in points[2i] (position, fraction) and
// points[2i + 1] (column width, column offset, 0, progress); the vertex
// bytes say point (1) and side (2).
struct SFdxLightningInputs {
    const float (*points)[4];
    float ramp[16][4];
    float viewProjection[4][4];
    float rows[3][4];
    float fade[4];
    float element[4];
    float envelope[4];
    uint8_t bytes[4];
};
void FdxLightningReference(const SFdxLightningInputs& in, SFdxVertexOutputs& out);

// What a particle vertex program of the emitter, orbiter or cluster kind
// writes besides position, colour and coordinates: the second colour
// (light term and frame blend), the normal-mapped light in the quad's
// frame and the fog output (fog colour, factor).
struct SFdxParticleOutputs {
    SFdxVertexOutputs base;
    float second[4];
    float light[4];
    float points[3][4];
    float rows[3][4];
    float fog[4];
};

// One orbiter vertex. The random numbers q0..q3 as the full corner layout
// holds them; the compact layout holds (q2, q1, q0, q3).
struct SFdxOrbiterInputs {
    float offset[4];  // o, birth phase s
    float cv[4];      // random colour
    float corner[2];  // k
    float random[4];  // q0..q3
    float dir[3];     // n
    const float (*frames)[4];
    float ramp[16][4];
    float record[10][4];
    float orient[5][4];
    float projection[4][4];
    float rows[3][4];
    float envelope[4];
    float frameConstant[4];
    float cameraFade[4];
    float time[4];
    float alpha[4];
    float variance[4];
    float fogColour[4];
    float light[3][4];
    float points[6][4];
};
void FdxOrbiterReference(uint32_t flags, const SFdxOrbiterInputs& in, SFdxParticleOutputs& out);

// One emitter vertex: offset is the offset stream's (a, w) in local space
// or the pool's (position, phase) in world space; random the four random
// values as the full corner layout holds them.
struct SFdxEmitterInputs {
    float offset[4];
    float cv[4];
    float corner[2];
    float random[4];
    float dir[3];
    const float (*frames)[4];
    float ramp[16][4];
    float motion[6][4];
    float accel[4];
    float orient[5][4];
    float projection[4][4];
    float rows[3][4];
    float envelope[4];
    float frameConstant[4];
    float cameraFade[4];
    float time[4];
    float alpha[4];
    float variance[4];
    float fogColour[4];
    float light[3][4];
    float points[6][4];
};
void FdxEmitterReference(uint32_t flags, const SFdxEmitterInputs& in, SFdxParticleOutputs& out);

// One cluster vertex: the local-space emitter particle of member
// floor(index x memberScale), with the member's phase and position
// (members[m] = (position, phase)).
void FdxClusterReference(uint32_t flags, const SFdxEmitterInputs& in, const float (*members)[4],
                         float memberScale, float index, SFdxParticleOutputs& out);
