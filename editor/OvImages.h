#pragma once
// What every image-based control shares: film strips (one image holding
// several equal frames, of which a control draws one), the bitmap font every
// panel text is drawn with, and the look and feel that paints the knobs.
// Images come from the product's "gui" folder (GetGuiFile). Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

// A film strip. With rowMajor false (every strip of the product) frames run
// down the columns first.
struct OvImageStrip
{
    int frameWidth = 0;
    int frameHeight = 0;
    int columns = 1;
    int rows = 1;
    int frameCount = 1;
    int firstFrame = 0;
    int numFrames = 1;
    bool rowMajor = false;
    juce::Image image;

    // The empty strip: one frame of 0 x 0, no image.
    OvImageStrip() = default;
    // Loads `file` and lays it out as columns x rows; on failure one empty frame.
    OvImageStrip(const juce::File& file, int columns, int rows);

    // Resets to the empty strip.
    void init();
    // Decodes the file; false (and a Critical log line) when no image resulted.
    bool load(const juce::File& file);
    // Frame layout from the image: a count of 0 is derived for square frames.
    void setLayout(int columns, int rows);
    void loadWithLayout(const juce::File& file, int columns, int rows);
    // Square frames along the longer side.
    void loadAutoLayout(const juce::File& file);

    int getFrameIndex(int n) const;
    int getFrameX(int n) const;
    int getFrameY(int n) const;
    const juce::Image& getImage() const { return image; }
    int getFrameWidth() const { return frameWidth; }
    int getFrameHeight() const { return frameHeight; }
    int getNumFrames() const { return numFrames; }

    // Draws frame n scaled into the rectangle (one drawImage call; nothing
    // without an image).
    void drawFrame(juce::Graphics& g, int n, int x, int y, int width, int height) const;

private:
    void setSingleFrame();
};

// One row of 95 glyph pictures (codes 32 to 126) of fixed widths.
class OvBitmapFont
{
public:
    static constexpr int kFirstChar = 32;
    static constexpr int kNumGlyphs = 95;
    // Widths by character code 32..126; the row is 567 pixels wide.
    static const int kGlyphWidths[kNumGlyphs];

    explicit OvBitmapFont(const juce::File& file);
    ~OvBitmapFont();

    int getGlyphIndex(char c) const;
    void drawChar(juce::Graphics& g, int x, int y, char c) const;
    void drawText(juce::Graphics& g, int x, int y, const char* text) const;
    int getCharAdvance(char c) const;
    int getTextWidth(const char* text) const;
    int getHeight() const { return height; }
    int getSpacing() const { return spacing; }
    void setSpacing(int pixels) { spacing = pixels; }
    int getGlyphWidth(int glyph) const { return glyphWidths[glyph]; }
    int getGlyphX(int glyph) const { return glyphX[glyph]; }
    const juce::Image& getImage() const { return image; }

private:
    juce::Image image;
    int firstChar = kFirstChar;
    int numGlyphs = kNumGlyphs;
    int spacing = 0;
    int height = 0;
    const int* glyphWidths = kGlyphWidths;
    int* glyphX = nullptr;

    JUCE_DECLARE_NON_COPYABLE(OvBitmapFont)
};

// Paints knobs from their strip; everything else is LookAndFeel_V2's.
class OvLookAndFeel : public juce::LookAndFeel_V2
{
public:
    void drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;
    // The frame a proportion shows on a strip of numFrames frames.
    static int FrameForProportion(int numFrames, float proportion);
};
