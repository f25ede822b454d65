// Film strips, bitmap fonts and the knob painter, on images made in the test.
#include <gtest/gtest.h>

#include "editor/OvImages.h"
#include "tests/common/TestHome.h"

namespace
{
// Fills the image with one solid colour, so these tests can check sizes and positions but not
// which frame is drawn. It returns the file, ready to load.
juce::File WritePng(const juce::String& name, int w, int h)
{
    juce::Image img(juce::Image::ARGB, w, h, true);
    juce::Graphics(img).fillAll(juce::Colours::red);
    juce::File f = juce::File(brtest::TemporaryHome()).getChildFile("img").getChildFile(name);
    f.getParentDirectory().createDirectory();
    // A juce::FileOutputStream on an existing file appends to it. LayoutTable writes strip.png
    // once per case, so without the delete each later image would sit behind the first one.
    f.deleteFile();
    juce::FileOutputStream out(f);
    juce::PNGImageFormat().writeImageToStream(img, out);
    return f;
}

// The image size and the given columns and rows, where 0 asks for that count to be derived, then
// the expected frame size and count, and the expected position of frame `probe`.
struct LayoutCase
{
    int w, h, columns, rows;
    int frameW, frameH, numFrames, probe, probeX, probeY;
};
} // namespace

TEST(ImageStrip, LayoutTable)
{
    // First row traced: 5764 / 131 = 44 pixels per frame, so frame 130 starts at 130 x 44 = 5720.
    const LayoutCase cases[] = {
        { 44, 5764, 1, 131, 44, 44, 131, 130, 0, 5720 }, // the knob strip
        { 32, 65, 1, 2, 32, 32, 2, 1, 0, 32 },           // odd height drops the last row
        { 320, 8, 20, 1, 16, 8, 20, 5, 80, 0 },          // twenty labels side by side
        { 64, 32, 2, 0, 32, 32, 2, 1, 32, 0 },           // rows derived for square frames
        { 30, 90, 0, 3, 30, 30, 3, 2, 0, 60 },           // columns derived
    };
    for (const auto& c : cases)
    {
        OvImageStrip s(WritePng("strip.png", c.w, c.h), c.columns, c.rows);
        SCOPED_TRACE(juce::String(c.w) + "x" + juce::String(c.h));
        EXPECT_EQ(s.getFrameWidth(), c.frameW);
        EXPECT_EQ(s.getFrameHeight(), c.frameH);
        EXPECT_EQ(s.getNumFrames(), c.numFrames);
        EXPECT_EQ(s.getFrameX(c.probe), c.probeX);
        EXPECT_EQ(s.getFrameY(c.probe), c.probeY);
    }
}

TEST(ImageStrip, AutoLayoutAndFailures)
{
    OvImageStrip s;
    // The longer side decides the direction: 96 x 32 gives three columns, with frame 2 at 2 x 32 =
    // 64.
    s.loadAutoLayout(WritePng("h.png", 96, 32));
    EXPECT_EQ(s.columns, 3);
    EXPECT_EQ(s.rows, 1);
    EXPECT_EQ(s.getFrameX(2), 64);
    s.loadAutoLayout(WritePng("v.png", 32, 96));
    EXPECT_EQ(s.rows, 3);
    EXPECT_EQ(s.getFrameY(2), 64);
    s.loadAutoLayout(WritePng("sq.png", 32, 32));
    EXPECT_EQ(s.getNumFrames(), 1);

    // A missing file keeps one empty frame; drawing it draws nothing.
    OvImageStrip missing(juce::File(brtest::TemporaryHome()).getChildFile("none.png"), 1, 131);
    EXPECT_TRUE(missing.getImage().isNull());
    EXPECT_EQ(missing.getNumFrames(), 1);
    EXPECT_EQ(missing.getFrameWidth(), 0);
    juce::Image canvas(juce::Image::ARGB, 8, 8, true);
    juce::Graphics g(canvas);
    missing.drawFrame(g, 0, 0, 0, 8, 8);
    EXPECT_EQ(canvas.getPixelAt(4, 4).getAlpha(), 0);

    // Frame numbers below zero read frame 0.
    EXPECT_EQ(s.getFrameIndex(-3), 0);
}

TEST(BitmapFont, WidthsAndGlyphLookup)
{
    // The glyph widths have to add up to the width of the font picture, 567, which is also the
    // width used below.
    int total = 0;
    for (int w : OvBitmapFont::kGlyphWidths)
        total += w;
    EXPECT_EQ(total, 567);

    OvBitmapFont font(WritePng("font.png", 567, 11));
    EXPECT_EQ(font.getHeight(), 11);
    EXPECT_EQ(font.getTextWidth("-12.5"), 27);
    EXPECT_EQ(font.getTextWidth(""), 0);
    EXPECT_EQ(font.getGlyphIndex(' '), 0);
    // '~' is character 126 and the table starts at the space, 32, so 126 - 32 = 94 is the last
    // index. 127 is held there.
    EXPECT_EQ(font.getGlyphIndex('~'), 94);
    EXPECT_EQ(font.getGlyphIndex((char)127), 94);
    EXPECT_EQ(font.getGlyphIndex((char)200), 0); // high bytes draw the space
    EXPECT_EQ(font.getGlyphX(1), 6);
    font.setSpacing(-1);
    // The spacing counts for each of the five characters, the last included: 27 - 5 = 22.
    EXPECT_EQ(font.getTextWidth("-12.5"), 22);

    OvBitmapFont missing(juce::File(brtest::TemporaryHome()).getChildFile("none.png"));
    EXPECT_EQ(missing.getHeight(), 0);
    // Widths come from the table and not from the picture, so text can still be measured without
    // one.
    EXPECT_EQ(missing.getTextWidth("10"), 12);
}

TEST(LookAndFeel, KnobFrameForProportion)
{
    EXPECT_EQ(OvLookAndFeel::FrameForProportion(131, 0.0f), 0);
    EXPECT_EQ(OvLookAndFeel::FrameForProportion(131, 0.5f), 65);
    EXPECT_EQ(OvLookAndFeel::FrameForProportion(131, 0.999f), 130);
    // The last of 131 frames is 130, so a full proportion must not give 131.
    EXPECT_EQ(OvLookAndFeel::FrameForProportion(131, 1.0f), 130);
    EXPECT_EQ(OvLookAndFeel::FrameForProportion(1, 0.7f), 0);
}
