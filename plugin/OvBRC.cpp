/*
 * Connects the BrFx reverb to the parameter descriptors, audio buffers and displays of its
 * controller. CreateEffect builds the reverb for a context, and FillDescriptors ties each
 * descriptor to the reverb slot named in kRows. Process then runs blocks through the reverb,
 * folding its two outputs into one when the context has a single output. The display methods read
 * parameter values from the descriptors, not from the slots, so they work from the same values a
 * host sees. Effect and context can be null before CreateEffect has succeeded, and the methods
 * that use them check for that.
 */
#include "plugin/OvBRC.h"

#include <cmath>
#include <cstring>

#include "fxlib/Fx.h"
#include "fxlib/OvLog.h"
#include "reverb/BrFx.h"
#include "reverb/BrLateFx.h"
#include "reverb/EarlyRefl.h"

// ---------------------------------------------------------------------------
// Units

//                                 labelText hostText                 displayText         parse           reserved label  printf
const FxUIFormat UnitOnOff = { nullptr, FxFormatOnOff, nullptr, FxParseOnOff, nullptr, "", "" };
// The two selector units turn a value into a name through their own function and give no parse
// function.
const FxUIFormat UnitReflType = { nullptr, OvBRC::ReflTypeToText, nullptr, nullptr, nullptr, "", "" };
const FxUIFormat UnitLateAlg = { nullptr, OvBRC::LateAlgToText, nullptr, nullptr, nullptr, "", "" };
const FxUIFormat UnitHz = { nullptr, nullptr, FxFormatHz, FxParseHz, nullptr, "Hz", "%.0f" };
const FxUIFormat UnitMs = { nullptr, nullptr, nullptr, FxParseMs, nullptr, "ms", "%.0f" };
const FxUIFormat UnitSec = { nullptr, nullptr, nullptr, nullptr, nullptr, "sec", "%.1f" };
const FxUIFormat UnitFactor = { nullptr, nullptr, FxFormatLabelFirst, nullptr, nullptr, "x", "%.2f" };
const FxUIFormat UnitPercent = { nullptr, FxFormatPercent, nullptr, FxParsePercent, nullptr, "%", "%.0f" };
const FxUIFormat UnitDb = { nullptr, nullptr, nullptr, nullptr, nullptr, "dB", "%.1f" };

// size counts the terminator: with size 4, "Plate" becomes "Pla". strncpy leaves the buffer
// unterminated when the source fills it, hence the explicit zero in the last byte. A null source
// gives an empty text, and the cut is made by bytes, not by characters.
void OvfxStrCopy(char* destination, const char* source, int size)
{
    if (destination == nullptr || size <= 0)
        return;
    if (source == nullptr)
        source = "";
    std::strncpy(destination, source, static_cast<size_t>(size - 1));
    destination[size - 1] = '\0';
}

namespace
{
constexpr const char* kTag = "OvBRC";

// Where a descriptor's slot lives.
enum SlotHost
{
    kInBrFx,   // a slot of the reverb, by its slot number
    kInLate,   // one of the late host's eight shared slots
    kLateType, // the late host's "type"
};

struct DescriptorRow
{
    const char* name;
    const FxUIFormat* format;
    int flags;
    SlotHost host;
    int brSlot;                     // kInBrFx
    FxParam BrLateParams::*lateSlot; // kInLate
    float skew;
};

constexpr int kLog = FxUIParamLogTaper;
constexpr int kInt = FxUIParamInteger;

// Row i describes uiParams[i], so the rows must stand in the order of the kBr6 parameter indices.
// A row added, removed or moved here needs the same change in those indices; a missing last row
// would still compile and leave a null name and format.
const DescriptorRow kRows[kBr6ParamCount] = {
    { "Enable", &UnitOnOff, kInt, kInBrFx, kBrFxEnable, nullptr, 1.0f },
    { "ReflType", &UnitReflType, kInt, kInBrFx, kBrFxReflType, nullptr, 1.0f },
    { "ReflSize", &UnitFactor, 0, kInBrFx, kBrFxReflSize, nullptr, 1.0f },
    { "EDamp LoFreq", &UnitHz, kLog, kInBrFx, kBrFxEDampLoFreq, nullptr, 1.0f },
    { "EDamp LoGain", &UnitDb, 0, kInBrFx, kBrFxEDampLoGain, nullptr, 1.0f },
    { "EDamp MidGain", &UnitDb, 0, kInBrFx, kBrFxEDampMidGain, nullptr, 1.0f },
    { "EDamp HiFreq", &UnitHz, kLog, kInBrFx, kBrFxEDampHiFreq, nullptr, 1.0f },
    { "EDamp HiGain", &UnitDb, 0, kInBrFx, kBrFxEDampHiGain, nullptr, 1.0f },
    { "Late Alg", &UnitLateAlg, kInt, kLateType, 0, nullptr, 1.0f },
    { "Late Decay", &UnitSec, kLog, kInLate, 0, &BrLateParams::decay, 1.572713f },
    { "Late Size", &UnitFactor, 0, kInLate, 0, &BrLateParams::size, 1.0f },
    { "LDamp LoFreq", &UnitHz, kLog, kInLate, 0, &BrLateParams::loFreq, 1.0f },
    { "LDamp LoScale", &UnitFactor, kLog, kInLate, 0, &BrLateParams::loScale, 1.0f },
    { "LDamp MidScale", &UnitFactor, kLog, kInLate, 0, &BrLateParams::midScale, 1.0f },
    { "LDamp HiFreq", &UnitHz, kLog, kInLate, 0, &BrLateParams::hiFreq, 1.0f },
    { "LDamp HiScale", &UnitFactor, kLog, kInLate, 0, &BrLateParams::hiScale, 1.0f },
    { "Env Enable", &UnitOnOff, kInt, kInBrFx, kBrFxEnvEnable, nullptr, 1.0f },
    { "Env Thresh", &UnitDb, 0, kInBrFx, kBrFxEnvThresh, nullptr, 1.0f },
    { "Env Attack", &UnitMs, kLog, kInBrFx, kBrFxEnvAttack, nullptr, 1.0f },
    { "Env Hold", &UnitMs, kLog, kInBrFx, kBrFxEnvHold, nullptr, 1.0f },
    { "Env Release", &UnitMs, kLog, kInBrFx, kBrFxEnvRelease, nullptr, 1.0f },
    { "Dry Delay", &UnitMs, 0, kInBrFx, kBrFxDryDelay, nullptr, 1.0f },
    { "Wet Delay", &UnitMs, 0, kInBrFx, kBrFxWetDelay, nullptr, 1.0f },
    { "Wet Mix", &UnitPercent, 0, kInBrFx, kBrFxWetMix, nullptr, 1.0f },
    { "Late Mix", &UnitPercent, 0, kInBrFx, kBrFxLateMix, nullptr, 1.0f },
    { "Output Gain", &UnitDb, 0, kInBrFx, kBrFxOutputGain, nullptr, 1.0f },
    { "Diffusion", &UnitPercent, 0, kInBrFx, kBrFxDiffusion, nullptr, 1.0f },
};

// Finds the live slot for a row in the given reverb. Rows of the late host give null while
// fx->late is null, so callers must check. The cast relies on the late host being a BrLateParams.
FxParam* SlotOf(BrFx* fx, const DescriptorRow& row)
{
    switch (row.host)
    {
    case kInBrFx:
        return fx->Slot(row.brSlot);
    case kInLate:
        return fx->late != nullptr ? &(static_cast<BrLateParams*>(fx->late)->*row.lateSlot) : nullptr;
    case kLateType:
        return fx->late != nullptr ? &fx->late->typeParam : nullptr;
    }
    return nullptr;
}

// The integer a selector value names, or -1 when it names none of count.
int SelectorIndex(float value, int count)
{
    // NaN has to be caught by isfinite, because it would pass both comparisons and its conversion
    // to int is undefined. With count 2, 1.9 gives 1 and 2.0 gives -1; -0.5 is accepted and
    // truncates to 0.
    if (!std::isfinite(value) || value <= -1.0f || value >= static_cast<float>(count))
        return -1;
    return static_cast<int>(value); // truncation toward zero
}
} // namespace

OvBRC::~OvBRC()
{
    FxFree(monoScratch);
    monoScratch = nullptr;
    scratchCapacity = 0;
}

bool OvBRC::IsContextSupported(const OvfxContext* ctx)
{
    return OvfxC::IsContextSupported(ctx);
}

int OvBRC::GetBypassParamIndex()
{
    return kBr6Enable;
}

// The cast holds because CreateEffect stores a BrFx in effect; a null effect stays null.
BrFx* OvBRC::GetReverb() const
{
    return static_cast<BrFx*>(effect);
}

// An unsupported context is refused before anything changes, so the previous effect, context and
// descriptors stay in use. The scratch buffer exists only for a single output, where it takes the
// reverb's second channel.
bool OvBRC::CreateEffect(OvfxContext* ctx)
{
    if (!IsContextSupported(ctx))
        return false;
    context = ctx;
    BrFx* fx = new BrFx(ctx->sampRate);
    effect = fx;
    if (ctx->numOut == 1)
    {
        FxFree(monoScratch);
        scratchCapacity = 1024;
        monoScratch = static_cast<float*>(FxAllocZero(scratchCapacity * sizeof(float)));
        // A failed allocation is not an error here: with capacity 0, Process tries again at the
        // next block that has samples.
        if (monoScratch == nullptr)
            scratchCapacity = 0;
    }
    else
    {
        FxFree(monoScratch);
        monoScratch = nullptr;
        scratchCapacity = 0;
    }
    FillDescriptors(fx);
    return true;
}

// The first effect gives the descriptors their names, units, ranges, values
// and defaults. A later effect only gets linked: the descriptors keep their
// values (so a host reading them during a rebuild never sees the new slots'
// own defaults) and hand them to the new slots, which take them over at the
// effect's first block.
void OvBRC::FillDescriptors(BrFx* fx)
{
    // Bounded by both the table and the descriptor array, since i indexes the two together.
    for (int i = 0; i < kBr6ParamCount && i < numUIParams; ++i)
    {
        const DescriptorRow& row = kRows[i];
        FxUIParam& d = uiParams[i];
        FxParam* slot = SlotOf(fx, row);
        if (!descriptorsFilled)
        {
            d.name = row.name;
            d.format = row.format;
            d.flags = row.flags;
            d.pickup = 3;
            d.userData = nullptr;
            d.onChange = nullptr;
            d.skew = row.skew;
            // Without a slot the range, default and value keep what the descriptor already held;
            // only the names, unit and flags are set.
            if (slot != nullptr)
            {
                d.min = slot->min;
                d.max = slot->max;
                d.defaultValue = slot->defaultValue;
                d.value.store(slot->value, std::memory_order_relaxed);
            }
            d.param = slot;
            continue;
        }
        // The link is replaced even when the new slot is null, so the descriptor does not keep
        // pointing into the earlier effect.
        d.param = slot;
        if (slot == nullptr)
            continue;
        if (d.min != slot->min)
            d.min = slot->min;
        if (d.max != slot->max)
            d.max = slot->max;
        // The kept value is fitted to the new slot's range: 8 in a range now ending at 5 becomes
        // 5, is stored back and goes to the slot as its target. A value already in range is not
        // stored again, but still reaches the slot.
        float v = FxUIParamGetValue(&d);
        v = v > d.max ? d.max : (v < d.min ? d.min : v);
        if (v != FxUIParamGetValue(&d))
            d.value.store(v, std::memory_order_relaxed);
        FxParamSetTarget(slot, v);
    }
    descriptorsFilled = true;
}

// Runs one block of n samples per channel. The reverb takes two inputs and two outputs, so a
// single input feeds both sides and a single output gets the scratch buffer as its second channel.
// Both early returns leave the output as it was and skip FinishBlock.
void OvBRC::Process(float** in, float** out, uint64_t n)
{
    DenormalGuard guard;
    const double start = FxTimeNow();
    if (effect == nullptr || context == nullptr)
        return;
    float* fxIn[2] = { in[0], context->numIn == 1 ? in[0] : in[1] };
    float* fxOut[2] = { out[0], nullptr };
    const bool monoOut = context->numOut == 1;
    if (monoOut)
    {
        // Grows for a block longer than any before, for example 2000 samples against the initial
        // 1024. The old contents can go, as the buffer holds only the current block's output. The
        // larger buffer is kept, so later blocks up to that size do not allocate.
        if (n > scratchCapacity || monoScratch == nullptr)
        {
            FxFree(monoScratch);
            monoScratch = static_cast<float*>(FxAlloc(static_cast<size_t>(n) * sizeof(float)));
            scratchCapacity = monoScratch != nullptr ? n : 0;
            if (monoScratch == nullptr)
                return; // out of memory: the block passes untouched
        }
        fxOut[1] = monoScratch;
    }
    else
        fxOut[1] = out[1];
    effect->Process(fxIn, fxOut, n);
    if (monoOut)
        MixToMono(out[0], monoScratch, n);
    FinishBlock(start, n, kTag);
}

// Command 101 fills 12 bytes at data: the left level at offset 0, the right at 4 and a 32-bit
// fresh flag at 8. memcpy is used so data needs no particular alignment. Without a reverb the
// levels are -144 and the flag 0. Other commands do nothing, and the result is 0 either way.
int OvBRC::Command(int command, int, int, void* data)
{
    if (command == 101 && data != nullptr)
    {
        float levels[2] = { -144.0f, -144.0f };
        int32_t fresh = 0;
        if (BrFx* fx = GetReverb())
        {
            fx->GetLevels(&levels[0], &levels[1]);
            fresh = BrFxMeterFresh(fx) ? 1 : 0;
        }
        auto* bytes = static_cast<unsigned char*>(data);
        std::memcpy(bytes, levels, sizeof levels);
        std::memcpy(bytes + sizeof levels, &fresh, sizeof fresh);
    }
    return 0;
}

// Both levels are written in either case; false means there is no reverb or the meter has nothing
// fresh. Neither pointer may be null.
bool OvBRC::GetOutputLevels(float* left, float* right)
{
    BrFx* fx = GetReverb();
    if (fx == nullptr)
    {
        *left = *right = -144.0f;
        return false;
    }
    fx->GetLevels(left, right);
    return BrFxMeterFresh(fx);
}

bool OvBRC::GetEnvLevels(float* inputDb, float* envelopeDb)
{
    BrFx* fx = GetReverb();
    if (fx == nullptr)
    {
        *inputDb = *envelopeDb = -144.0f;
        return false;
    }
    return BrFxReadEnvLevels(fx, inputDb, envelopeDb) != 0;
}

// Computes the curve from the descriptors' present values, so it follows an edit without waiting
// for an audio block. Without a reverb, or with n below 1, values is left unwritten.
void OvBRC::GetEarlyEqResponse(float* values, const std::complex<float>* grid, int n)
{
    BrFx* fx = GetReverb();
    if (fx == nullptr || n <= 0)
        return;
    EDampSpec spec;
    spec.loFreq = DisplayParamValue(kBr6EDampLoFreq);
    spec.loGain = DisplayParamValue(kBr6EDampLoGain);
    spec.midGain = DisplayParamValue(kBr6EDampMidGain);
    spec.hiFreq = DisplayParamValue(kBr6EDampHiFreq);
    spec.hiGain = DisplayParamValue(kBr6EDampHiGain);
    BrFxGetEDampResponse(fx, &spec, values, grid, n);
}

void OvBRC::GetLateDampSpec(LateDampSpec* spec)
{
    spec->loFreq = DisplayParamValue(kBr6LDampLoFreq);
    spec->loScale = DisplayParamValue(kBr6LDampLoScale);
    spec->midScale = DisplayParamValue(kBr6LDampMidScale);
    spec->hiFreq = DisplayParamValue(kBr6LDampHiFreq);
    spec->hiScale = DisplayParamValue(kBr6LDampHiScale);
    spec->decay = DisplayParamValue(kBr6LateDecay);
    spec->size = DisplayParamValue(kBr6LateSize);
}

// Leaves values unwritten when there is no reverb or no late host, so the caller should fill it
// beforehand if it draws the result regardless.
void OvBRC::GetLateDampResponse(float* values, const std::complex<float>* grid, int n)
{
    BrFx* fx = GetReverb();
    if (fx == nullptr || fx->late == nullptr)
        return;
    LateDampSpec spec;
    GetLateDampSpec(&spec);
    BrLateFxGetResponse(fx->late, &spec, values, grid, n);
}

void OvBRC::GetEarlyDampSpec(float spec[7])
{
    spec[0] = DisplayParamValue(kBr6EDampLoFreq);
    spec[1] = DisplayParamValue(kBr6EDampLoGain);
    spec[2] = DisplayParamValue(kBr6EDampMidGain);
    spec[3] = DisplayParamValue(kBr6EDampHiFreq);
    spec[4] = DisplayParamValue(kBr6EDampHiGain);
    // The last two of the seven entries carry no parameter and are set to zero, so the caller
    // never reads them uninitialised.
    spec[5] = 0.0f;
    spec[6] = 0.0f;
}

int OvBRC::GetReflectionData(float* times, float* gains)
{
    const float type = DisplayParamValue(kBr6ReflType);
    const int index = SelectorIndex(type, kNumReflPatterns);
    // A type that names no pattern falls back to pattern 0, whereas ReflTypeToText shows an empty
    // text for it. No reverb is needed for this.
    return BrFxGetReflectionPoints(index < 0 ? 0 : index, DisplayParamValue(kBr6ReflSize), times, gains);
}

void OvBRC::GetEdrData(float* levelsDb, float* decaySec)
{
    BrFxComputeEdr(this, 0, levelsDb, decaySec);
}

// Averages in place, the result replacing out0: 0.8 and 0.4 give 0.6. The halving keeps two
// full-scale channels at full scale.
void OvBRC::MixToMono(float* out0, const float* out1, uint64_t n)
{
    for (uint64_t i = 0; i < n; ++i)
        out0[i] = (out0[i] + out1[i]) * 0.5f;
}

void OvBRC::ReflTypeToText(const FxUIFormat*, float value, char* buffer, int size)
{
    const int index = SelectorIndex(value, kNumReflPatterns);
    // An entry of the pattern table may itself be null, so the pointer is checked again before its
    // name is read.
    const ReflPattern* pattern = index >= 0 ? ReflPatterns[index] : nullptr;
    OvfxStrCopy(buffer, pattern != nullptr ? pattern->name : "", size);
}

// 0 gives "Hall", 1 and 1.7 give "Plate", and 2 or NaN gives an empty text.
void OvBRC::LateAlgToText(const FxUIFormat*, float value, char* buffer, int size)
{
    static const char* const kNames[2] = { "Hall", "Plate" };
    const int index = SelectorIndex(value, 2);
    OvfxStrCopy(buffer, index >= 0 ? kNames[index] : "", size);
}

// Falls back to 48000 while no context is set, so displays can be computed before CreateEffect.
float OvBRC::DisplaySampleRate() const
{
    return context != nullptr ? context->sampRate : 48000.0f;
}

BrFx* OvBRC::DisplayEffect() const
{
    return GetReverb();
}

// An index without a descriptor reads as 0, which the spec methods above pass on unchecked.
float OvBRC::DisplayParamValue(int index) const
{
    const FxUIParam* d = GetParamDesc(index);
    return d != nullptr ? FxUIParamGetValue(d) : 0.0f;
}
