/*
 * Cuts pictures into frames and glyphs and draws them. A strip loads its image, derives a grid
 * from it, and then maps a frame number to a source rectangle on each draw. The bitmap font does
 * the same along one row, using running sums of the glyph widths. The look-and-feel joins strips
 * to knobs by turning the slider position into a frame number. An image that failed to load draws
 * nothing.
 */
#include "editor/OvImages.h"

#include "editor/OvImageControls.h"
#include "fxlib/OvLog.h"

namespace
{
constexpr const char* kTag = "OvComponents";
}

//==============================================================================
OvImageStrip::OvImageStrip(const juce::File& file, int c, int r)
    : columns(c), rows(r)
{
    if (load(file))
        setLayout(c, r);
    else
        setSingleFrame();
}

// Returns everything to the default-constructed state, the image included.
void OvImageStrip::init()
{
    *this = OvImageStrip();
}

bool OvImageStrip::load(const juce::File& file)
{
    // The old image is replaced even when loading fails, so callers fall back to setSingleFrame.
    image = juce::ImageFileFormat::loadFrom(file);
    if (image.isNull())
    {
        if (gOvLogLevel >= 1)
            OvLogCritical(kTag, "image load failed: %s", file.getFullPathName().toRawUTF8());
        return false;
    }
    return true;
}

void OvImageStrip::setSingleFrame()
{
    // Columns and rows of 1 keep the divisions in getFrameX and getFrameY valid without an image.
    columns = rows = frameCount = numFrames = 1;
    firstFrame = 0;
}

void OvImageStrip::setLayout(int c, int r)
{
    const int w = image.getWidth();
    const int h = image.getHeight();
    // A count of 0 is derived from the other one on the assumption of square frames. One column on
    // a 64 x 6400 image gives 1 * 6400 / 64 = 100 rows; both counts 0 mean a single frame.
    if (c != 0)
    {
        columns = c;
        if (r == 0)
            r = w > 0 ? c * h / w : 1; // square frames
        rows = r;
    }
    else if (r == 0)
    {
        setSingleFrame();
        return;
    }
    else
    {
        rows = r;
        columns = h > 0 ? r * w / h : 1;
    }
    // A derived count of 0 (an image far off the asked shape) keeps one frame
    // along that side rather than dividing by zero.
    columns = juce::jmax(1, columns);
    rows = juce::jmax(1, rows);
    // Integer division drops leftover pixels: 100 pixels in 3 columns give frames 33 wide, and the
    // last pixel column is unused.
    frameWidth = w / columns;
    frameHeight = h / rows;
    frameCount = numFrames = columns * rows;
    firstFrame = 0;
}

void OvImageStrip::loadWithLayout(const juce::File& file, int c, int r)
{
    if (load(file))
        setLayout(c, r);
    else
        setSingleFrame();
}

void OvImageStrip::loadAutoLayout(const juce::File& file)
{
    if (!load(file))
    {
        setSingleFrame();
        return;
    }
    const int w = image.getWidth();
    const int h = image.getHeight();
    // Frames are laid along the longer side, about as long as the shorter side. A 48 x 4800 image
    // gives 100 rows, a square one a single frame, and 40 x 100 gives 2 rows of 50 pixels each.
    if (h < w)
    {
        rows = 1;
        columns = juce::jmax(1, w / juce::jmax(1, h));
    }
    else
    {
        columns = 1;
        rows = juce::jmax(1, h / juce::jmax(1, w));
    }
    frameWidth = w / columns;
    frameHeight = h / rows;
    frameCount = numFrames = columns * rows;
    firstFrame = 0;
}

int OvImageStrip::getFrameIndex(int n) const
{
    // Only the lower end is limited here; callers keep n below the frame count.
    return juce::jmax(0, firstFrame + n);
}

// Works together with getFrameY. With 4 columns and 2 rows, index 5 is column 1, row 1 when
// counted along rows, but column 2, row 1 when counted down columns.
int OvImageStrip::getFrameX(int n) const
{
    const int i = getFrameIndex(n);
    return rowMajor ? (i % columns) * frameWidth : (i / rows) * frameWidth;
}

int OvImageStrip::getFrameY(int n) const
{
    const int i = getFrameIndex(n);
    return rowMajor ? (i / columns) * frameHeight : (i % rows) * frameHeight;
}

void OvImageStrip::drawFrame(juce::Graphics& g, int n, int x, int y, int width, int height) const
{
    if (image.isNull())
        return;
    // The source frame is stretched to the target rectangle, so its proportions follow the
    // component.
    g.drawImage(image, x, y, width, height, getFrameX(n), getFrameY(n), frameWidth, frameHeight);
}

//==============================================================================
const int OvBitmapFont::kGlyphWidths[OvBitmapFont::kNumGlyphs] = {
    // 32..47
    6, 3, 5, 9, 7, 8, 8, 3, 5, 5, 7, 7, 4, 6, 3, 8,
    // 48..57
    6, 6, 6, 6, 6, 6, 6, 6, 6, 6,
    // 58..64
    3, 4, 8, 6, 8, 7, 10,
    // 65..90
    6, 6, 6, 6, 6, 6, 6, 6, 5, 7, 6, 6, 7, 7, 6, 6, 6, 6, 6, 5, 6, 7, 7, 7, 7, 6,
    // 91..96
    4, 8, 4, 7, 6, 4,
    // 97..122
    6, 6, 6, 6, 6, 6, 6, 6, 3, 4, 6, 3, 7, 6, 6, 6, 6, 4, 6, 5, 6, 7, 7, 7, 6, 6,
    // 123..126
    6, 3, 6, 9,
};

OvBitmapFont::OvBitmapFont(const juce::File& file)
{
    image = juce::ImageFileFormat::loadFrom(file);
    height = image.isValid() ? image.getHeight() : 0;
    glyphX = new int[(size_t)numGlyphs];
    glyphX[0] = 0;
    // Glyphs sit side by side in the image without gaps: widths 6, 3, 5 give the starts 0, 6, 9.
    // The spacing is added only when drawing.
    for (int i = 1; i < numGlyphs; ++i)
        glyphX[i] = glyphX[i - 1] + glyphWidths[i - 1];
}

OvBitmapFont::~OvBitmapFont()
{
    delete[] glyphX;
}

int OvBitmapFont::getGlyphIndex(char c) const
{
    // Characters are signed bytes: every byte from 128 up is negative here
    // and draws the first glyph (the space).
    const int g = (int)c - firstChar;
    if (g < 0)
        return 0;
    // Characters beyond the last glyph draw the last one, so the index always fits the tables.
    if (g >= numGlyphs)
        return numGlyphs - 1;
    return g;
}

void OvBitmapFont::drawChar(juce::Graphics& g, int x, int y, char c) const
{
    if (image.isNull())
        return;
    const int i = getGlyphIndex(c);
    g.drawImage(image, x, y, glyphWidths[i], height, glyphX[i], 0, glyphWidths[i], height);
}

void OvBitmapFont::drawText(juce::Graphics& g, int x, int y, const char* text) const
{
    if (text == nullptr)
        return;
    for (const char* p = text; *p != '\0'; ++p)
    {
        drawChar(g, x, y, *p);
        // Drawing and getTextWidth share getCharAdvance, so measured and drawn widths agree.
        x += getCharAdvance(*p);
    }
}

int OvBitmapFont::getCharAdvance(char c) const
{
    return glyphWidths[getGlyphIndex(c)] + spacing;
}

// The spacing after the last character is counted too; null or empty text gives 0.
int OvBitmapFont::getTextWidth(const char* text) const
{
    int w = 0;
    if (text != nullptr)
        for (const char* p = text; *p != '\0'; ++p)
            w += getCharAdvance(*p);
    return w;
}

//==============================================================================
int OvLookAndFeel::FrameForProportion(int numFrames, float proportion)
{
    // Truncation gives each frame an equal share of the range. With 100 frames, 0.5 gives 50,
    // while 1.0 gives 100 and is pulled back to 99.
    int frame = (int)((float)numFrames * proportion);
    if (frame >= numFrames)
        frame = numFrames - 1;
    return juce::jmax(0, frame);
}

void OvLookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height,
                                     float sliderPosProportional, float, float, juce::Slider& slider)
{
    // A disabled knob is not drawn at all, so whatever lies behind it shows.
    if (!slider.isEnabled())
        return;
    // Sliders of another class, or without a strip, are left unpainted as well.
    auto* ovSlider = dynamic_cast<OvSlider*>(&slider);
    if (ovSlider == nullptr || ovSlider->getStrip() == nullptr)
        return;
    const OvImageStrip& strip = *ovSlider->getStrip();
    strip.drawFrame(g, FrameForProportion(strip.numFrames, sliderPosProportional), x, y, width, height);
}
