/*
 * Holds an effect, the context it runs in and a fixed array of UI parameter descriptors, and tears
 * them down in a set order. Process runs the effect on a block and passes the start time to
 * FinishBlock, which gathers the timing statistics the destructor logs. Nothing here takes a lock,
 * so the caller must keep effect deletion from overlapping Process.
 */
#include "plugin/OvfxC.h"

#include <cinttypes>
#include <cmath>

#include "fxlib/Fx.h"
#include "fxlib/OvLog.h"

namespace
{
constexpr const char* kTag = "OvfxC";
constexpr int kNumUIParams = 27;

// Returns 0 when nothing was recorded, which avoids a division by zero if no block ever ran.
double Mean(const RunStats& s)
{
    return s.count < 1 ? 0.0 : s.sum / static_cast<double>(s.count);
}
} // namespace

OvfxC::OvfxC()
{
    numUIParams = kNumUIParams;
    if (gOvLogLevel >= 3)
        OvLogInfo(kTag, "OvfxC constructor");
    uiParams = new FxUIParam[static_cast<size_t>(numUIParams)];
}

OvfxC::~OvfxC()
{
    if (gOvLogLevel >= 3)
    {
        OvLogInfo(kTag, "~OvfxC()");
        OvLogInfo(kTag, "buffer lengths: count %" PRId64 " min %g max %g avg %g", blockLengths.count, blockLengths.min,
                  blockLengths.max, Mean(blockLengths));
        OvLogInfo(kTag, "buffer times: count %" PRId64 " min %g max %g avg %g ms numOver %" PRId64, blockTimes.count,
                  blockTimes.min * 1000.0, blockTimes.max * 1000.0, Mean(blockTimes) * 1000.0, overruns);
    }
    // Has to run before uiParams is freed, because it walks the descriptors. The context is
    // deleted again below for the case where one exists without an effect.
    if (effect != nullptr)
        DeleteEffectNow();
    delete[] uiParams;
    uiParams = nullptr;
    delete context;
    context = nullptr;
}

OvfxContext* OvfxC::NewContext()
{
    return new OvfxContext(48000.0f, 2, 0, 2);
}

bool OvfxC::ContextChanged(const OvfxContext* ctx)
{
    // With no stored context any request counts as a change, as happens after DeleteEffectNow.
    return context == nullptr || !context->Equals(ctx);
}

bool OvfxC::IsContextSupported(const OvfxContext* ctx)
{
    if (ctx == nullptr)
        return false;
    // A rate that is not a number, infinite, or too low to build the delay
    // lines from is refused like one above the highest rate.
    const float rate = ctx->sampRate;
    return ctx->numIn >= 1 && ctx->numIn <= 2 && ctx->numOut >= 1 && ctx->numOut <= 2 && std::isfinite(rate) &&
           rate >= kMinSampleRate && rate <= kMaxSampleRate;
}

void OvfxC::DeleteEffect()
{
    DeleteEffectNow();
}

// Can be called repeatedly: each pointer is nulled once freed. The descriptor array itself
// survives for the next effect.
void OvfxC::DeleteEffectNow()
{
    if (gOvLogLevel >= 3)
        OvLogInfo(kTag, "DeleteEffect()");
    if (effect != nullptr)
    {
        delete effect;
        effect = nullptr;
    }
    for (int i = 0; i < numUIParams; ++i)
    {
        FxUIParam& d = uiParams[i];
        // The slots died with the effect: nothing may be handed to them.
        d.param = nullptr;
        // Clearing the flag prevents a second free, and the literal put in its place must never
        // reach FxFree.
        if ((d.flags & FxUIParamOwnsName) != 0 && d.name != nullptr)
        {
            FxFree(const_cast<char*>(d.name));
            d.flags &= ~FxUIParamOwnsName;
            d.name = "";
        }
    }
    if (context != nullptr)
    {
        delete context;
        context = nullptr;
    }
}

void OvfxC::FinishBlock(double start, uint64_t n, const char* tag)
{
    const double elapsed = FxTimeNow() - start;
    RunStatsAdd(&blockTimes, elapsed);
    // An empty block (hosts send them to deliver parameter changes) has no
    // duration to overrun.
    if (n > 0 && context != nullptr)
    {
        // The block's playing time in seconds: 480 samples at 48000 Hz give 0.01, so taking 12 ms
        // counts as an overrun.
        const float expected = static_cast<float>(n) / context->sampRate;
        if (elapsed > static_cast<double>(expected))
        {
            if (gOvLogLevel >= 5)
                OvLogDetailed(tag, "overrun detected: %" PRIu64 " samps took %g ms, expected < %g ms", n,
                              elapsed * 1000.0, static_cast<double>(static_cast<float>(n * 1000) / context->sampRate));
            ++overruns;
        }
    }
    RunStatsAdd(&blockLengths, static_cast<double>(n));
}

void OvfxC::Process(float** in, float** out, uint64_t n)
{
    DenormalGuard guard;
    const double start = FxTimeNow();
    // Without an effect the output buffers stay untouched and no statistics are recorded.
    if (effect == nullptr)
        return;
    effect->Process(in, out, n);
    FinishBlock(start, n, kTag);
}

void OvfxC::Reset()
{
    if (gOvLogLevel >= 3)
        OvLogInfo(kTag, "Reset()");
    if (effect != nullptr)
        effect->Reset();
}

int OvfxC::GetNumParams()
{
    return numUIParams;
}

int OvfxC::GetBypassParamIndex()
{
    return -1;
}

int OvfxC::Command(int, int, int, void*)
{
    return 0;
}

int OvfxC::GetLatency()
{
    return 0;
}

bool OvfxC::QueryOption()
{
    return true;
}

void OvfxC::SetNumSideChainChannels(int n)
{
    if (context != nullptr)
        context->numSc = n;
    if (effect != nullptr)
    {
        // Set before ChannelsChanged so that the effect sees the new count when it is told.
        effect->numSide = n;
        effect->ChannelsChanged();
    }
}

FxUIParam* OvfxC::GetParamDesc(int i)
{
    // The array is never reallocated, so a returned pointer stays valid until this object is
    // destroyed.
    return (i < 0 || i >= numUIParams) ? nullptr : &uiParams[i];
}

const FxUIParam* OvfxC::GetParamDesc(int i) const
{
    return (i < 0 || i >= numUIParams) ? nullptr : &uiParams[i];
}
