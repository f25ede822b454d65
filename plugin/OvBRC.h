#pragma once
// The product's effect controller: its effect is the reverb BrFx and its 27
// descriptors are the product's parameter set. Also the nine unit formats of
// those parameters and the read-outs the editor's meters and displays use.

#include <complex>
#include <cstdint>

#include "fxlib/FxUIParam.h"
#include "plugin/OvfxC.h"
#include "reverb/BrDisplay.h"

class BrFx;
struct LateDampSpec;

// Host parameter indices.
enum Br6ParamIndex
{
    kBr6Enable = 0,
    kBr6ReflType,
    kBr6ReflSize,
    kBr6EDampLoFreq,
    kBr6EDampLoGain,
    kBr6EDampMidGain,
    kBr6EDampHiFreq,
    kBr6EDampHiGain,
    kBr6LateAlg,
    kBr6LateDecay,
    kBr6LateSize,
    kBr6LDampLoFreq,
    kBr6LDampLoScale,
    kBr6LDampMidScale,
    kBr6LDampHiFreq,
    kBr6LDampHiScale,
    kBr6EnvEnable,
    kBr6EnvThresh,
    kBr6EnvAttack,
    kBr6EnvHold,
    kBr6EnvRelease,
    kBr6DryDelay,
    kBr6WetDelay,
    kBr6WetMix,
    kBr6LateMix,
    kBr6OutputGain,
    kBr6Diffusion,
    kBr6ParamCount
};

// The product's units.
extern const FxUIFormat UnitOnOff;
extern const FxUIFormat UnitReflType;
extern const FxUIFormat UnitLateAlg;
extern const FxUIFormat UnitHz;
extern const FxUIFormat UnitMs;
extern const FxUIFormat UnitSec;
extern const FxUIFormat UnitFactor;
extern const FxUIFormat UnitPercent;
extern const FxUIFormat UnitDb;

// Copies at most size - 1 characters of source, pads a shorter source with
// NULs and always ends destination with a NUL at size - 1 (size > 0).
void OvfxStrCopy(char* destination, const char* source, int size);

class OvBRC : public OvfxC, public BrDisplayHost
{
public:
    OvBRC() = default;
    ~OvBRC() override;

    bool IsContextSupported(const OvfxContext* ctx) override;
    bool CreateEffect(OvfxContext* ctx) override;
    void Process(float** in, float** out, uint64_t n) override;
    int GetBypassParamIndex() override;
    // Command 101: data receives the left and right output levels in dB (two
    // floats) and, after them, a 32-bit 1 when the meter counted samples since
    // the last read, else 0. Returns 0.
    int Command(int command, int arg1, int arg2, void* data) override;

    BrFx* GetReverb() const;

    // Read-outs for the editor; the caller holds the processor lock. They
    // read the descriptors' values, so they follow a change at once.
    bool GetOutputLevels(float* left, float* right);
    bool GetEnvLevels(float* inputDb, float* envelopeDb);
    void GetEarlyEqResponse(float* values, const std::complex<float>* grid, int n);
    void GetLateDampResponse(float* values, const std::complex<float>* grid, int n);
    void GetLateDampSpec(LateDampSpec* spec);
    void GetEarlyDampSpec(float spec[7]);
    int GetReflectionData(float* times, float* gains);
    void GetEdrData(float* levelsDb, float* decaySec);

    // out0[i] := (out0[i] + out1[i]) * 0.5.
    static void MixToMono(float* out0, const float* out1, uint64_t n);

    // Host texts of the pattern and algorithm selectors. An index outside the
    // table (or not a number) gives the empty text.
    static void ReflTypeToText(const FxUIFormat* fmt, float value, char* buffer, int size);
    static void LateAlgToText(const FxUIFormat* fmt, float value, char* buffer, int size);

    // Capacity of the mono-output scratch buffer, in floats.
    uint64_t GetScratchCapacity() const { return scratchCapacity; }

    // BrDisplayHost
    float DisplaySampleRate() const override;
    BrFx* DisplayEffect() const override;
    float DisplayParamValue(int index) const override;

private:
    void FillDescriptors(BrFx* fx);

    float* monoScratch = nullptr;
    uint64_t scratchCapacity = 0;
    bool descriptorsFilled = false;
};
