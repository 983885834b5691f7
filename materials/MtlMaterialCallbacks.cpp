/*
 * Turns a 16-bit type code into a material or a type description through one table of codes with
 * their create and describe functions. Each entry point starts with the same linear search, and a
 * code outside the table ends in null or false. Join overwrites the functions of an existing row,
 * so later calls on any instance use the new ones.
 */
#include "materials/MtlMaterialCallbacks.h"

#include <iterator>
#include <new>

#include "materials/MtlDiffuseSpecular.h"
#include "materials/MtlGhostly.h"
#include "materials/MtlLayered.h"
#include "materials/MtlMulPlat.h"
#include "materials/MtlSpecularNormal.h"
#include "materials/MtlTransparent.h"

namespace {

struct SType {
    uint16_t code;
    CMtlMaterialCallbacks::CreateFunction create;
    CMtlMaterialCallbacks::DescribeFunction describe;
};

// Gives each class the same plain function signature, so that its constructor can be reached from
// a table row. A failed allocation gives null, so a known code can still yield no material.
template <typename T>
CDspMaterial* Make(CBaseStreamIn& stream)
{
    return new (std::nothrow) T(stream);
}

// The letters 'd' and 'a', for example, make the code 0x6461.
template <typename T>
constexpr SType Built(char a, char b)
{
    return {MtlTypeCode(a, b), &Make<T>, &T::DescribeType};
}

// Every code of the family; a class joins its row when it is built.
SType gTypes[] = {
    Built<CMtlDiffuseSpecular>('d', 'a'),
    Built<CMtlGhostly>('g', 'h'),
    Built<CMtlMPDiffuseUnshadedLayeredBlended>('m', '#'),
    Built<CMtlMPDiffuseSpecularAlpha>('m', 'a'),
    Built<CMtlMPDiffuseBlended>('m', 'b'),
    Built<CMtlMPDiffuse>('m', 'd'),
    Built<CMtlMPDiffuseSpecularFade>('m', 'f'),
    Built<CMtlMPDiffuseUnshadedLayered>('m', 'l'),
    Built<CMtlMultiFunctional>('m', 'm'),
    Built<CMtlTangentNormalLayered>('m', 'n'),
    Built<CMtlMPDiffuseSpecular>('m', 's'),
    Built<CMtlTransparentNormalEnv>('m', 't'),
    Built<CMtlMPDiffuseUnshaded>('m', 'u'),
    Built<CMtlMPDiffuseUnshadedSpecularLayered>('m', 'x'),
    Built<CMtlSpecularObjectNormalAO>('s', 'a'),
    Built<CMtlSpecularObjectNormalLacquer>('s', 'l'),
    Built<CMtlSkinLayered>('s', 't'),
    Built<CMtlTranslucent>('t', 'l'),
    Built<CMtlTransparentDiffuseMonoColor>('t', 'm'),
    Built<CMtlSpecularTangentNormalAO>('t', 'n'),
};

// The row is returned writable because Join changes it in place. The first match wins, so codes
// must stay unique.
SType* Find(uint16_t code)
{
    for (SType& type : gTypes) {
        if (type.code == code) {
            return &type;
        }
    }
    return nullptr;
}

}  // namespace

CDspMaterial* CMtlMaterialCallbacks::Create(uint16_t typeCode, CBaseStreamIn& stream)
{
    const SType* type = Find(typeCode);
    return type && type->create ? type->create(stream) : nullptr;
}

bool CMtlMaterialCallbacks::Describe(uint16_t typeCode, CDspMaterialDescription& description)
{
    const SType* type = Find(typeCode);
    if (!type || !type->describe) {
        return false;
    }
    type->describe(description);
    return true;
}

bool CMtlMaterialCallbacks::Join(uint16_t typeCode, CreateFunction create, DescribeFunction describe)
{
    SType* type = Find(typeCode);
    if (!type) {
        return false;
    }
    type->create = create;
    type->describe = describe;
    return true;
}

bool CMtlMaterialCallbacks::Knows(uint16_t typeCode)
{
    // A row joined with a null create function is not known here, though Describe still answers if
    // its describe function is set.
    const SType* type = Find(typeCode);
    return type && type->create;
}
