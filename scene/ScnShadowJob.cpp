/*
 * Builds a job with its own light record and no casters yet.
 */
#include "scene/ScnShadowJob.h"

SScnShadowJob::SScnShadowJob(uint8_t technique, int32_t lightIndex, const SDspSpotLight& source, float extrusion)
    : technique(technique), lightIndex(lightIndex), extrusion(extrusion)
{
    light.Assign(source);
}
