#pragma once
// Helpers of the meter and pad tests: a gui folder of small images made in the
// test (so pixel checks know exactly what each image holds), a clock the meter
// values read, and mouse events delivered straight to a component.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

#include "editor/OvMeters.h"
#include "plugin/OvFileLocations.h"
#include "tests/common/TestHome.h"
#include "tests/editor/EditorTestUtil.h"

namespace brtest
{
// Points the machine-wide folder at a temporary one for the object's life and
// writes images into its gui folder; the previous folder comes back after.
class ScopedGuiFolder
{
public:
    ScopedGuiFolder()
    {
        previous = GetCommonAppDataFolder("");
        root = juce::File(TemporaryHome()).getChildFile("meter-gui-" + juce::String(++Counter()));
        root.deleteRecursively();
        root.createDirectory();
        SetCommonAppDataOverride(root);
    }
    ~ScopedGuiFolder()
    {
        SetCommonAppDataOverride(previous);
        root.deleteRecursively();
    }

    // An opaque image whose pixel (x, y) is painted by `colour`.
    void write(const juce::String& name, int w, int h, const std::function<juce::Colour(int, int)>& colour) const
    {
        juce::Image img(juce::Image::ARGB, w, h, true);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                img.setPixelAt(x, y, colour(x, y));
        const juce::File f = GetGuiFile(name);
        f.getParentDirectory().createDirectory();
        f.deleteFile();
        juce::FileOutputStream out(f);
        juce::PNGImageFormat().writeImageToStream(img, out);
    }

private:
    static int& Counter()
    {
        static int n = 0;
        return n;
    }
    juce::File previous;
    juce::File root;
};

// The meter values' clock, set by the test.
struct FakeClock
{
    static double& Now()
    {
        static double t = 0.0;
        return t;
    }
    static double Read() { return Now(); }

    explicit FakeClock(double start = 0.0)
    {
        Now() = start;
        OvMeterVal::setClock(&FakeClock::Read);
    }
    ~FakeClock() { OvMeterVal::setClock(nullptr); }
    void set(double t) { Now() = t; }
};

inline juce::MouseEvent MouseAt(juce::Component& c, float x, float y, juce::ModifierKeys mods = {},
                                int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), { x, y }, mods,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                            juce::MouseInputSource::defaultTiltY, &c, &c, now, { x, y }, now, clicks, false);
}

inline juce::ModifierKeys LeftButton(int extra = 0)
{
    return juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier | extra);
}

} // namespace brtest
