/*
 * Presents descriptors, which hold plain values, to the host as normalised parameters from 0 to 1.
 * Host writes pass through setDescriptorValue, which changes the descriptor under the processor's
 * lock and then, with the lock released, reports a real change to the processor. Reads convert the
 * descriptor's value back, or return the host's own number while it still applies. The bypass
 * parameter is an inverted on/off view of its descriptor and reuses the same write path.
 */
#include "plugin/OvParameter.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "fxlib/OvLog.h"
#include "plugin/OvProcessor.h"

namespace
{
constexpr const char* kTag = "OvProcessor";
constexpr int kTextSize = 128;

juce::String Cut(const juce::String& s, int maximumLength)
{
    return maximumLength < s.length() ? s.substring(0, maximumLength) : s;
}

// The host text of a plain value, without its unit (at most 127 characters).
juce::String HostText(const FxUIFormat* fmt, float plain)
{
    // Starts zeroed, so a unit with neither a text function nor a printf format gives an empty
    // text.
    char buffer[kTextSize] = {};
    if (fmt != nullptr && fmt->hostText != nullptr)
        fmt->hostText(fmt, plain, buffer, kTextSize);
    else if (fmt != nullptr && fmt->printfFormat != nullptr && fmt->printfFormat[0] != '\0')
        FxSnprintf(buffer, sizeof buffer, fmt->printfFormat, static_cast<double>(plain));
    buffer[kTextSize - 1] = '\0';
    return juce::String::fromUTF8(buffer);
}

// Plain value of a typed text for a unit without a parser: the first number
// found in it (from the first of "+-0123456789."), or 0 when there is none.
float NumericFallback(const char* text)
{
    // For "about -6.5 dB" the scan starts at the minus sign. Without any such character it starts
    // at the terminating NUL.
    const char* p = text + std::strcspn(text, "+-0123456789.");
    TextScan scan;
    if (!TextScanInit(&scan, 128, 0))
        return 0.0f;
    char* token = nullptr;
    float plain = 0.0f;
    if (TextScanNumber(&scan, &p, &token) != 0 && token != nullptr)
        plain = FxAtof(token);
    TextScanFree(&scan);
    return plain;
}
} // namespace

OvParameter::OvParameter(int i, FxUIParam* d, OvProcessor* o) : index(i), desc(d), owner(o) {}

namespace
{
// Bit patterns let two floats share one 64-bit atomic and make the comparison in getValue exact.
uint32_t Bits(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

float FromBits(uint32_t b)
{
    float f;
    std::memcpy(&f, &b, sizeof f);
    return f;
}
} // namespace

float OvParameter::getValue() const
{
    const float plain = FxUIParamGetValue(desc);
    // A stepped parameter reads back its step's own value, whatever value
    // between the steps a host set: that is what the state blob stores and
    // what a restore gives back. Only continuous parameters answer from the
    // memory of the host's last value.
    if ((desc->flags & FxUIParamInteger) != 0)
        return FxUIParamNormalize(desc, plain);
    // The high half is the normalised value the host set, the low half the plain value it
    // produced. If the descriptor has since changed by another route, the low half no longer
    // matches and the value is computed afresh. Returning the remembered number spares the host
    // the rounding of a trip through the plain value.
    const uint64_t last = lastSet.load(std::memory_order_relaxed);
    if (static_cast<uint32_t>(last) == Bits(plain))
        return FromBits(static_cast<uint32_t>(last >> 32));
    return FxUIParamNormalize(desc, plain);
}

void OvParameter::setDescriptorValue(float v)
{
    // A NaN would pass the clamp below unchanged, since both of its comparisons are false.
    if (!std::isfinite(v))
    {
        if (gOvLogLevel >= 2)
            OvLogError(kTag, "ignoring non-finite value for parameter %d", index);
        return;
    }
    float before, after;
    {
        // One lock spans both reads and the write, so before and after describe this change alone.
        const juce::ScopedLock sl(owner->GetLock());
        before = FxUIParamGetValue(desc);
        FxUIParamSetNormalized(desc, v);
        // Remember what the host set when it is what the descriptor now holds
        // (continuous parameters; a stepped one maps back onto its steps).
        const float n = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
        after = FxUIParamGetValue(desc);
        // Both halves are stored in one atomic word, so a reader without the lock cannot pair the
        // halves of two different writes; relaxed order is enough for that.
        if ((desc->flags & FxUIParamInteger) == 0 && after == FxUIParamDenormalize(desc, n))
            lastSet.store((static_cast<uint64_t>(Bits(n)) << 32) | Bits(after), std::memory_order_relaxed);
    }
    // "Enable" moved: the host's copy of its twin (Enable or Bypass) is stale.
    if (after != before)
        owner->BypassPairChanged(this);
}

void OvParameter::setValue(float v)
{
    setDescriptorValue(v);
}

float OvParameter::getDefaultValue() const
{
    return FxUIParamNormalize(desc, desc->defaultValue);
}

juce::String OvParameter::getName(int maximumStringLength) const
{
    char name[kTextSize] = {};
    FxCopyText(name, sizeof name, desc->name != nullptr ? desc->name : "");
    // A negative limit gives an empty name here, whereas getText treats zero or less as no limit.
    return Cut(juce::String::fromUTF8(name), maximumStringLength < 0 ? 0 : maximumStringLength);
}

juce::String OvParameter::getLabel() const
{
    const FxUIFormat* fmt = desc->format;
    char buffer[kTextSize] = {};
    if (fmt != nullptr && fmt->labelText != nullptr)
        fmt->labelText(fmt, FxUIParamGetValue(desc), buffer, kTextSize);
    else if (fmt != nullptr && fmt->label != nullptr)
        FxCopyText(buffer, sizeof buffer, fmt->label);
    buffer[kTextSize - 1] = '\0';
    return juce::String::fromUTF8(buffer);
}

int OvParameter::getNumSteps() const
{
    // Both ends count: a selector from 0 to 12 has 13 steps.
    if ((desc->flags & FxUIParamInteger) != 0)
        return static_cast<int>(desc->max - desc->min + 1.0f);
    if (owner != nullptr && GetEffectiveWrapperType(*owner) == juce::AudioProcessor::wrapperType_AAX)
        return 2048;
    return INT_MAX;
}

bool OvParameter::isDiscrete() const
{
    return (desc->flags & FxUIParamInteger) != 0;
}

juce::String OvParameter::getText(float v, int maximumStringLength) const
{
    if (!std::isfinite(v))
        v = 0.0f;
    const juce::String text = HostText(desc->format, FxUIParamDenormalize(desc, v));
    return maximumStringLength > 0 ? Cut(text, maximumStringLength) : text;
}

// Tries the unit's own parser first, then the value names of a stepped parameter, then the first
// number in the text. So "3" typed into a selector without a parser matches no name and is taken
// as the value 3.
float OvParameter::getValueForText(const juce::String& text) const
{
    const FxUIFormat* fmt = desc->format;
    const char* utf8 = text.toRawUTF8();
    if (fmt != nullptr && fmt->parse != nullptr)
        return FxUIParamNormalize(desc, fmt->parse(fmt, utf8));

    // A selector named by its value texts ("Nightclub", "Plate") reads back
    // as the value that shows that text.
    if ((desc->flags & FxUIParamInteger) != 0 && fmt != nullptr && fmt->hostText != nullptr)
    {
        const juce::String wanted = text.trim();
        // Walks the steps and compares without regard to case. An empty entry is kept from
        // matching, because a text function may return an empty text for an index it has no name
        // for.
        for (float k = desc->min; k <= desc->max; k += 1.0f)
            if (wanted.isNotEmpty() && HostText(fmt, k).equalsIgnoreCase(wanted))
                return FxUIParamNormalize(desc, k);
    }
    return FxUIParamNormalize(desc, NumericFallback(utf8));
}

bool OvParameter::isAutomatable() const
{
    return true;
}

float OvParameter::convertToNormalised(float plain) const
{
    return FxUIParamNormalize(desc, plain);
}

void OvParameter::setPlainValueNotifyingHost(float plain)
{
    const float n = convertToNormalised(plain);
    // The value is stored before the listeners are told, so one that reads the parameter back
    // finds the new state.
    setValue(n);
    sendValueChangedMessageToListeners(n);
}

void OvParameter::setPlainValue(float plain)
{
    // Writes the descriptor directly: it takes no lock and notifies neither the host nor the
    // processor. The remembered host value needs no reset, as getValue compares it with the
    // descriptor.
    FxUIParamSetValue(desc, plain);
}

float OvParameter::getPlainValue() const
{
    return FxUIParamGetValue(desc);
}

bool OvParameter::affectsLatency() const
{
    return (desc->flags & FxUIParamLatency) != 0;
}

float OvParameter::getMinValue() const
{
    return desc->min;
}

float OvParameter::getMaxValue() const
{
    return desc->max;
}

juce::String OvParameter::getDisplayText(float v) const
{
    if (!std::isfinite(v))
        v = 0.0f;
    char buffer[kTextSize] = {};
    FxUIFormatText(desc->format, FxUIParamDenormalize(desc, v), buffer);
    buffer[kTextSize - 1] = '\0';
    return juce::String::fromUTF8(buffer);
}

// ---------------------------------------------------------------------------

OvBypassParameter::OvBypassParameter(int i, FxUIParam* d, OvProcessor* o) : OvParameter(i, d, o) {}

float OvBypassParameter::getValue() const
{
    // The descriptor holds "enabled", so 0 there reads as bypass 1 and anything else as bypass 0.
    return OvParameter::getValue() == 0.0f ? 1.0f : 0.0f;
}

void OvBypassParameter::setValue(float v)
{
    // In AudioSuite the call returns before the descriptor is touched, so the enabled state stays
    // as it was.
    if (owner != nullptr && juce::PluginHostType::isInAAXAudioSuite(*owner))
    {
        if (gOvLogLevel >= 3)
            OvLogInfo(kTag, "ignoring OvBypassParameter::setValue %f in AAX AudioSuite", static_cast<double>(v));
        return;
    }
    if (gOvLogLevel >= 3)
        OvLogInfo(kTag, "OvBypassParameter::setValue %f", static_cast<double>(v));
    if (!std::isfinite(v))
    {
        if (gOvLogLevel >= 2)
            OvLogError(kTag, "ignoring non-finite bypass value");
        return;
    }
    // Any value but 0 means bypass: 0.3 stores 0 in the descriptor, and getValue then answers 1,
    // not 0.3.
    OvParameter::setDescriptorValue(v == 0.0f ? 1.0f : 0.0f);
}

float OvBypassParameter::getDefaultValue() const
{
    return OvParameter::getDefaultValue() == 0.0f ? 1.0f : 0.0f;
}

juce::String OvBypassParameter::getName(int) const
{
    return "Bypass";
}

juce::String OvBypassParameter::getText(float v, int) const
{
    // Follows the rule of setValue, so 0.3 also shows "On".
    return v != 0.0f ? "On" : "Off";
}
