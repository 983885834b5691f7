// How each Direct3D format lives in OpenGL: internal format, the upload and
// read-back layout that matches Direct3D's memory bytes, and the swizzle that
// makes sampling return what Direct3D returns.
#pragma once

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include "platform/d3d9/d3d9.h"

namespace platform::d3d9 {

struct GLFormat {
    D3DFORMAT d3d;
    GLenum internal;
    GLenum format;  // 0 for compressed formats
    GLenum type;
    GLint swizzle[4];
    bool compressed;
    bool depth;
    bool stencil;
};

// Null for a format the back end cannot store.
const GLFormat* FindGLFormat(D3DFORMAT format);

// Direct3D's vertex element types as vertex attribute formats.
struct GLVertexType {
    GLint size;  // GL_BGRA for D3DCOLOR
    GLenum type;
    GLboolean normalized;
    bool integer;  // read as float without normalising
};
bool FindGLVertexType(BYTE declType, GLVertexType& out);

GLenum GLCompare(DWORD d3dCompare);
GLenum GLStencilOp(DWORD d3dOp);
GLenum GLBlendFactor(DWORD d3dBlend);
GLenum GLBlendOp(DWORD d3dOp);
GLenum GLAddress(DWORD d3dAddress);
// The GL minification filter of Direct3D's MIN and MIP filters.
GLenum GLMinFilter(DWORD minFilter, DWORD mipFilter);
GLenum GLMagFilter(DWORD magFilter);

}  // namespace platform::d3d9
