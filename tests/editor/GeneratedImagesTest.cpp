// The pictures and the manual br_genimages draws: every file the editor reads
// loads with its frame layout, at the size of the rectangle it is drawn into,
// and the manual is a well-formed PDF where the processor looks for it.
#include <gtest/gtest.h>

#include <set>

#include "editor/OvImages.h"
#include "plugin/Br6Processor.h"
#include "plugin/OvFileLocations.h"
#include "tests/editor/EditorTestUtil.h"

namespace
{
class GeneratedImages : public ::testing::Test
{
protected:
    void SetUp() override { brtest::UseGeneratedImages(); }
    void TearDown() override { SetCommonAppDataOverride(juce::File()); }
};

enum class Load
{
    strip, // OvImageStrip with the given columns and rows
    autoLayout,
};

struct StripCase
{
    const char* file;
    Load load;
    int columns, rows;      // as the editor passes them (0 for auto)
    int frames;             // frames the strip must give
    int frameW, frameH;     // the size the editor draws a frame at
    bool statesDiffer;      // every frame is a distinct picture (button states, knob positions)
};

// Frame sizes follow the rectangles of the editor's layout: knobs 44 x 36,
// select buttons 32 x 32, Env Enable 58 x 32, the time-scale button 35 x 8 and
// its labels 321 x 6, the menu-bar buttons their bar slots; the meter thumb,
// the handles and the EDR labels (16 x 8) are drawn unscaled.
const StripCase kStrips[] = {
    { "Orvant_STANDARDS_dial.png", Load::strip, 1, 131, 131, 44, 36, true },
    { "Orvant_Standards_SelectButton.png", Load::strip, 1, 2, 2, 32, 32, true },
    { "Orvant_STANDARD_enablebutton.png", Load::strip, 1, 4, 4, 58, 32, true },
    { "Orvant_STANDARD_meterslider_L.png", Load::strip, 1, 1, 1, 14, 9, false },
    { "Orvant_BR_TimeResponse_factor.png", Load::strip, 1, 2, 2, 35, 8, true },
    { "Orvant_BR_TimeResponse_scale.png", Load::strip, 1, 2, 2, 321, 6, true },
    { "Orvant_STANDARDS_displayhandle_red.png", Load::strip, 1, 2, 2, 15, 15, true },
    { "Orvant_displayhandle_05.png", Load::autoLayout, 0, 0, 1, 13, 13, false },
    { "Orvant_displayhandle_06.png", Load::autoLayout, 0, 0, 1, 13, 13, false },
    { "Orvant_displayhandle_07.png", Load::autoLayout, 0, 0, 1, 13, 13, false },
    { "orvant_BR_EDRlabels.png", Load::strip, 20, 1, 20, 16, 8, false },
    { "Orvant_STANDARDS_TB_BYPASS.png", Load::strip, 1, 4, 4, 47, 30, true },
    { "Orvant_STANDARDS_TB_UNDO.png", Load::strip, 1, 2, 2, 41, 30, true },
    { "Orvant_STANDARDS_TB_COPY.png", Load::strip, 1, 2, 2, 41, 30, true },
    { "Orvant_STANDARDS_TB_CACHE_A.png", Load::strip, 1, 4, 4, 21, 30, true },
    { "Orvant_STANDARDS_TB_CACHE_B.png", Load::strip, 1, 4, 4, 21, 30, true },
    { "Orvant_STANDARDS_TB_PREVIOUS.png", Load::strip, 1, 2, 2, 21, 30, true },
    { "Orvant_STANDARDS_TB_NEXT.png", Load::strip, 1, 2, 2, 21, 30, true },
    { "Orvant_STANDARDS_TB_PRESET_2st.png", Load::strip, 1, 2, 2, 41, 30, true },
    { "Orvant_STANDARDS_TB_TOOLS_2st.png", Load::strip, 1, 2, 2, 41, 30, true },
};

int CountVisible(const juce::Image& image, juce::Rectangle<int> area)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt(x, y).getAlpha() > 0)
                ++n;
    return n;
}

bool SamePixels(const juce::Image& image, juce::Rectangle<int> a, juce::Rectangle<int> b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (image.getPixelAt(a.getX() + x, a.getY() + y) != image.getPixelAt(b.getX() + x, b.getY() + y))
                return false;
    return true;
}

juce::Rectangle<int> FrameRect(const OvImageStrip& s, int n)
{
    return { s.getFrameX(n), s.getFrameY(n), s.getFrameWidth(), s.getFrameHeight() };
}

// Pixels of the lit value ring (the editor's blue) in one knob frame.
int LitRingPixels(const OvImageStrip& dial, int n)
{
    int count = 0;
    const auto r = FrameRect(dial, n);
    for (int y = r.getY(); y < r.getBottom(); ++y)
        for (int x = r.getX(); x < r.getRight(); ++x)
        {
            const auto c = dial.getImage().getPixelAt(x, y);
            if (c.getAlpha() > 128 && c.getBlue() > 200 && c.getRed() < 190)
                ++count;
        }
    return count;
}
} // namespace

TEST_F(GeneratedImages, EveryStripLoadsWithItsLayout)
{
    for (const auto& c : kStrips)
    {
        SCOPED_TRACE(c.file);
        const juce::File file = GetGuiFile(c.file);
        ASSERT_TRUE(file.existsAsFile()) << file.getFullPathName();
        OvImageStrip s;
        if (c.load == Load::autoLayout)
            s.loadAutoLayout(file);
        else
            s = OvImageStrip(file, c.columns, c.rows);
        ASSERT_FALSE(s.getImage().isNull());
        EXPECT_EQ(s.getNumFrames(), c.frames);
        EXPECT_EQ(s.getFrameWidth(), c.frameW);
        EXPECT_EQ(s.getFrameHeight(), c.frameH);
        // No pixels left over beyond the last frame.
        EXPECT_EQ(s.getImage().getWidth(), c.frameW * s.columns);
        EXPECT_EQ(s.getImage().getHeight(), c.frameH * s.rows);

        std::set<int> blank;
        for (int n = 0; n < s.getNumFrames(); ++n)
            if (CountVisible(s.getImage(), FrameRect(s, n)) == 0)
                blank.insert(n);
        if (juce::String(c.file) == "orvant_BR_EDRlabels.png")
        {
            // The display draws frames 4 to 13 and 16 to 19.
            for (int n : blank)
            {
                EXPECT_TRUE(n < 4 || n == 14 || n == 15) << "EDR label frame " << n << " is empty";
            }
        }
        else
        {
            EXPECT_TRUE(blank.empty()) << blank.size() << " empty frame(s)";
        }

        if (!c.statesDiffer)
            continue;
        for (int a = 0; a < s.getNumFrames(); ++a)
            for (int b = a + 1; b < s.getNumFrames(); ++b)
            {
                EXPECT_FALSE(SamePixels(s.getImage(), FrameRect(s, a), FrameRect(s, b)))
                    << "frames " << a << " and " << b << " look the same";
            }
    }
}

TEST_F(GeneratedImages, KnobFramesRunFromMinimumToMaximum)
{
    OvImageStrip dial(GetGuiFile("Orvant_STANDARDS_dial.png"), 1, 131);
    ASSERT_EQ(dial.getNumFrames(), 131);
    // The lit part of the value ring grows with the knob position.
    EXPECT_EQ(LitRingPixels(dial, 0), 0);
    int previous = 0;
    for (int n = 10; n < 131; n += 10)
    {
        const int lit = LitRingPixels(dial, n);
        EXPECT_GT(lit, previous) << "frame " << n;
        previous = lit;
    }
    EXPECT_GT(LitRingPixels(dial, 130), LitRingPixels(dial, 120));
}

TEST_F(GeneratedImages, FontsHoldOneRowOf95Glyphs)
{
    struct FontCase
    {
        const char* file;
        bool opaqueBackground;
    };
    const FontCase fonts[] = {
        { "Orvant_STANDARDS_displayfont_blue.png", false },
        { "Orvant_STANDARDS_displayfont_blueneg.png", true },
        { "Orvant_STANDARDS_displayfont_red.png", false },
    };
    for (const auto& f : fonts)
    {
        SCOPED_TRACE(f.file);
        OvBitmapFont font(GetGuiFile(f.file));
        const juce::Image& image = font.getImage();
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.getWidth(), 567);
        EXPECT_EQ(font.getGlyphX(94) + font.getGlyphWidth(94), 567);
        // Texts sit in 14-pixel rows (value fields) and 15-pixel ones (peaks).
        EXPECT_GE(font.getHeight(), 9);
        EXPECT_LE(font.getHeight(), 14);

        const juce::Colour background = image.getPixelAt(0, 0);
        for (int g = 0; g < 95; ++g)
        {
            const juce::Rectangle<int> cell(font.getGlyphX(g), 0, font.getGlyphWidth(g), font.getHeight());
            int ink = 0;
            for (int y = 0; y < cell.getHeight(); ++y)
                for (int x = cell.getX(); x < cell.getRight(); ++x)
                {
                    const auto p = image.getPixelAt(x, y);
                    if (f.opaqueBackground ? p != background : p.getAlpha() > 0)
                        ++ink;
                }
            if (g == 0)
            {
                EXPECT_EQ(ink, 0) << "the space glyph is blank";
            }
            else
            {
                EXPECT_GT(ink, 0) << "glyph '" << (char)(32 + g) << "' is blank";
            }

            // The first column of a cell stays clear, so glyphs drawn one
            // pixel closer (spacing -1) do not run into each other.
            if (!f.opaqueBackground)
            {
                EXPECT_EQ(CountVisible(image, cell.withWidth(1)), 0) << "glyph '" << (char)(32 + g) << "'";
            }
        }
        if (f.opaqueBackground)
        {
            EXPECT_EQ(background.getAlpha(), 255) << "selected text sits on a solid background";
        }
    }
}

TEST_F(GeneratedImages, PlainImagesMatchTheirRectangles)
{
    struct PlainCase
    {
        const char* file;
        int w, h;
    };
    // The meter bars draw their image 1:1 at the bar's size; the panel is the
    // whole 670 x 512 editor.
    const PlainCase cases[] = {
        { "Orvant_QD_OUTPUTmeter.png", 11, 169 },
        { "Orvant_TK_dynmeter_brightgreen.png", 11, 73 },
        { "Orvant_TK_dynmeter_darkblue.png", 11, 73 },
        { "Orvant_BR_panel.png", 670, 512 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        const juce::Image image = juce::ImageFileFormat::loadFrom(GetGuiFile(c.file));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.getWidth(), c.w);
        EXPECT_EQ(image.getHeight(), c.h);
        // Opaque all over: the panel covers the editor's white, a lit bar
        // covers the panel.
        EXPECT_EQ(CountVisible(image, image.getBounds()), c.w * c.h);
    }
}

TEST_F(GeneratedImages, ManualIsAPdfWhereTheProcessorLooks)
{
    Br6ProcessorConfig config;
    const juce::File manual = config.GetManualFile();
    ASSERT_TRUE(manual.existsAsFile()) << manual.getFullPathName();
    juce::MemoryBlock bytes;
    ASSERT_TRUE(manual.loadFileAsData(bytes));
    const std::string pdf(static_cast<const char*>(bytes.getData()), bytes.getSize());
    ASSERT_EQ(pdf.rfind("%PDF-1.", 0), 0u);
    EXPECT_NE(pdf.find("%%EOF", pdf.size() - 7), std::string::npos);

    // startxref points at the cross-reference table, and every entry of the
    // table at its object.
    const size_t startxref = pdf.rfind("startxref\n");
    ASSERT_NE(startxref, std::string::npos);
    const size_t xref = std::stoul(pdf.substr(startxref + 10));
    ASSERT_EQ(pdf.compare(xref, 5, "xref\n"), 0);
    const size_t countAt = pdf.find('\n', xref + 5);
    const int count = std::stoi(pdf.substr(xref + 7, countAt - xref - 7));
    ASSERT_GT(count, 1);
    for (int i = 1; i < count; ++i)
    {
        const size_t entry = countAt + 1 + 20 * (size_t)i;
        const size_t offset = std::stoul(pdf.substr(entry, 10));
        const std::string header = std::to_string(i) + " 0 obj";
        EXPECT_EQ(pdf.compare(offset, header.size(), header), 0) << "object " << i;
    }
}
