#pragma once
// The axis mapping of the response displays: a value range mapped to a
// proportion 0..1 and back, linear or logarithmic, optionally inverted.
// Neither direction clamps: values outside the range map outside 0..1.

struct OvValueRange
{
    float min = 0.0f;
    float max = 1.0f;
    int logScale = 0;   // non-zero: logarithmic (min and max must then be positive)
    int steps = 100;    // kept for the controls; the mappings do not use it
    bool inverted = false;

    // min..max, linear or logarithmic; 100 steps, not inverted.
    void init(float minValue, float maxValue, int logScaleFlag);
    // 0..1 linear.
    void initDefault();
    void setInverted(bool on) { inverted = on; }

    float toProportion(float value) const;
    float fromProportion(float proportion) const;
};
