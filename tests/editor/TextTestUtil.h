#pragma once
// Bitmap fonts for the text-control tests: a 567 x 11 row filled with one
// colour, so every glyph paints a solid block of its width.

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "editor/OvImages.h"
#include "tests/common/TestHome.h"

namespace brtest::text
{
inline std::unique_ptr<OvBitmapFont> MakeSolidFont(const juce::String& name, juce::Colour colour)
{
    juce::Image img(juce::Image::ARGB, 567, 11, true);
    juce::Graphics(img).fillAll(colour);
    juce::File f = juce::File(TemporaryHome()).getChildFile("fonts").getChildFile(name + ".png");
    f.getParentDirectory().createDirectory();
    f.deleteFile();
    {
        juce::FileOutputStream out(f);
        juce::PNGImageFormat().writeImageToStream(img, out);
    }
    return std::make_unique<OvBitmapFont>(f);
}

// Paints a component headless onto a black canvas of its size.
inline juce::Image SnapshotOnBlack(juce::Component& c)
{
    juce::Image canvas(juce::Image::ARGB, juce::jmax(1, c.getWidth()), juce::jmax(1, c.getHeight()), true);
    juce::Graphics g(canvas);
    g.fillAll(juce::Colours::black);
    c.paintEntireComponent(g, false);
    return canvas;
}

// The first and one past the last column of row y whose pixel is `colour`
// (-1, -1 when none).
inline std::pair<int, int> ColumnsOf(const juce::Image& img, int y, juce::Colour colour)
{
    int first = -1, last = -1;
    for (int x = 0; x < img.getWidth(); ++x)
        if (img.getPixelAt(x, y).getARGB() == colour.getARGB())
        {
            if (first < 0)
                first = x;
            last = x + 1;
        }
    return { first, last };
}
} // namespace brtest::text
