/*
 * Maps axis values to proportions and back; the two mappings are inverses, so change them
 * together.
 */
#include "editor/OvValueRange.h"

#include <cmath>

void OvValueRange::init(float minValue, float maxValue, int logScaleFlag)
{
    min = minValue;
    max = maxValue;
    logScale = logScaleFlag;
    steps = 100;
    // Any earlier setInverted is lost here, so call it after init.
    inverted = false;
}

void OvValueRange::initDefault()
{
    init(0.0f, 1.0f, 0);
}

float OvValueRange::toProportion(float value) const
{
    float c;
    // With 20..20000, 200 gives ln 10 / ln 1000, a third.
    if (logScale)
        c = (float)(std::log((double)value / (double)min) / std::log((double)max / (double)min));
    else
        c = (value - min) / (max - min);
    return inverted ? 1.0f - c : c;
}

float OvValueRange::fromProportion(float proportion) const
{
    // The flip is undone first because toProportion applies it last.
    const float p = inverted ? 1.0f - proportion : proportion;
    if (logScale)
        return (float)((double)min * std::exp(std::log((double)max / (double)min) * (double)p));
    return min + (max - min) * p;
}
