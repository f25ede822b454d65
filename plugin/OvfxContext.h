#pragma once
// The context an effect is built for: sample rate and channel counts.

class OvfxContext
{
public:
    float sampRate = 48000.0f; // Hz
    int numIn = 2;             // main input channels
    int numSc = 0;             // side-chain input channels
    int numOut = 2;            // output channels

    OvfxContext() = default;
    OvfxContext(float rate, int in, int sc, int out) : sampRate(rate), numIn(in), numSc(sc), numOut(out) {}
    virtual ~OvfxContext() = default;

    // Same channel counts and sample rates that compare equal (a NaN rate
    // never equals anything); false against null.
    virtual bool Equals(const OvfxContext* other) const
    {
        if (other == nullptr)
            return false;
        return numIn == other->numIn && numSc == other->numSc && numOut == other->numOut &&
               sampRate == other->sampRate;
    }
};
