// Shader programs the two shader targets start from: each model's common
// shapes (declarations, matrices, textures, relative
// addressing).
#pragma once

#include <string>
#include <vector>

inline const std::vector<std::string>& FuzzShaderTexts()
{
    static const std::vector<std::string> texts = {
        "vs_2_0\ndcl_position v0\ndcl_texcoord v1\nm4x4 oPos, v0, c0\nmov oT0.xy, v1\n",
        "vs_2_0\ndcl_position v0\ndcl_blendindices v1\nmova a0.x, v1.x\nmov r0, c0[a0.x]\nadd oPos, v0, r0\n",
        "ps_2_0\ndcl t0.xy\ndcl_2d s1\ndcl_cube s2\ntexld r0, t0, s1\nmov oC0, r0\n",
        "vs_3_0\ndcl_position v0\ndcl_normal v1\ndcl_position o0\ndcl_texcoord3 o2.xy\ndp4 o0.x, v0, c0\n"
        "dp4 o0.y, v0, c1\ndp4 o0.z, v0, c2\ndp4 o0.w, v0, c3\ndp3 r0.x, v1, c4\nmax r0.x, r0.x, c5.x\nmov o2.xy, r0.x\n",
        "ps_3_0\ndef c0, 1, 0.5, 0, 1\ndcl_texcoord0 v0.xy\ndcl_2d s0\ntexld r0, v0, s0\nmad r1, r0, c0.y, c0.z\n"
        "mul oC0, r1, c0\n",
    };
    return texts;
}
