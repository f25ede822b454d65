// br_genimages <gui folder>
//
// Draws every picture the editor reads into the given "gui" folder, and the
// user manual into the folder above it (the product's machine-wide folder).
// Film strips hold their frames one above the other (frame n of a strip of
// `rows` rows lies at x = (n / rows) * frameWidth, y = (n % rows) * frameHeight).
// Frames are drawn at the size of the rectangle the editor draws them into,
// so nothing is scaled at 100 %.
//
// Runs headless: images, paths and fonts need no display.

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
using juce::Colour;
using juce::Graphics;
using juce::Rectangle;

//==============================================================================
// Colours of the panel and its controls.
namespace col
{
// Colours are written with the alpha byte first. The whole palette has alpha 0xff, so a painter
// that needs a translucent tint derives it with withAlpha, as the pressed select button does with
// title.
const Colour panelTop(0xff1d2126);
const Colour panelBottom(0xff111316);
const Colour barTop(0xff16191d);
const Colour barBottom(0xff0c0e10);
const Colour sectionFill(0xff1b1f24);
const Colour sectionBorder(0xff323940);
const Colour displayFill(0xff07090b);
const Colour displayBorder(0xff2a3037);
const Colour gridLine(0xff18212a);
const Colour gridStrong(0xff25323f);
const Colour label(0xffaab4be);
const Colour dim(0xff67727d);
const Colour title(0xff95cdff);   // the editor's blue (font, grid walls)
const Colour green(0xff95ff9c);   // the response curves
const Colour textBlue(0xff95cdff);
const Colour selectionBlue(0xff2f6db5);
const Colour textRed(0xffff5a4c);
const Colour knobTrack(0xff262d35);
} // namespace col

//==============================================================================
// Text. Small sizes are rendered unhinted by JUCE; a contrast curve on the
// coverage keeps stems from going grey.

const char* const kSans = "DejaVu Sans";

// The squeeze factor narrows the letters without lowering them, so a long caption fits its box at
// the same letter height. With the default of 1 the font is returned as built.
juce::Font UiFont(float height, bool bold, float squeeze = 1.0f)
{
    juce::Font f(kSans, height, bold ? juce::Font::bold : juce::Font::plain);
    return squeeze != 1.0f ? f.withHorizontalScale(squeeze) : f;
}

// Coverage up to 0.08 becomes 0 and coverage from about 0.85 becomes 1, with a steeper ramp
// between: 0.5 gives (0.5 - 0.08) * 1.3 = 0.546. The clamp is needed because the raw line runs
// from -0.104 to 1.196.
float Sharpen(float coverage)
{
    return juce::jlimit(0.0f, 1.0f, (coverage - 0.08f) * 1.3f);
}

// Fills `outline` (already in destination coordinates) in `colour`, with the
// coverage sharpened.
void FillCrisp(Graphics& g, const juce::Path& outline, Colour colour)
{
    // The box is a whole-pixel rectangle with one spare pixel around the shape for its soft edge.
    // Whole offsets keep the mask's pixel grid on the destination's; a fractional offset would
    // blur the text a second time when the mask is drawn.
    const auto box = outline.getBounds().getSmallestIntegerContainer().expanded(1);
    if (box.isEmpty())
        return;
    // The mask starts out transparent and the shape is filled in white, so the alpha of a pixel is
    // its coverage and nothing else. The inner block ends the drawing context before the pixels
    // are read back.
    juce::Image mask(juce::Image::ARGB, box.getWidth(), box.getHeight(), true);
    {
        Graphics mg(mask);
        mg.setColour(juce::Colours::white);
        mg.fillPath(outline, juce::AffineTransform::translation((float)-box.getX(), (float)-box.getY()));
    }
    juce::Image::BitmapData px(mask, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < box.getHeight(); ++y)
        for (int x = 0; x < box.getWidth(); ++x)
        {
            // The mask is turned in place into the finished picture: white is replaced by the
            // wanted colour, whose own alpha is multiplied by the sharpened coverage. A
            // translucent colour therefore stays translucent even where the shape covers the pixel
            // fully.
            const float a = Sharpen(px.getPixelColour(x, y).getFloatAlpha());
            px.setPixelColour(x, y, colour.withMultipliedAlpha(a));
        }
    // JUCE composites images at the opacity of the context's current colour. This function does
    // not set that colour, so whatever the caller set last has a say in how strong the text comes
    // out.
    g.drawImageAt(mask, box.getX(), box.getY());
}

// The line is laid out with its baseline at y = 0 and its start at x = 0, so capitals reach into
// negative y. Callers move the outline to its place, with the baseline as the vertical reference.
juce::Path TextOutline(const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement ga;
    ga.addLineOfText(font, text, 0.0f, 0.0f);
    juce::Path p;
    ga.createPath(p);
    return p;
}

// Measured from the outline of a capital H, which has a flat top and stands on the baseline.
// DrawText centres on this height, so a text with descenders gets the same baseline as one
// without.
float CapHeight(const juce::Font& font)
{
    return TextOutline(font, "H").getBounds().getHeight();
}

// One line of text in `area`: horizontally by `just` (left, centred or right),
// vertically centred on the capitals, baseline on a whole pixel.
void DrawText(Graphics& g, const juce::String& text, Rectangle<int> area, const juce::Font& font, Colour colour,
              juce::Justification just = juce::Justification::centred)
{
    juce::Path p = TextOutline(font, text);
    // This is the advance width, which includes the side bearings of the outer letters. Centred
    // and right-aligned texts are placed by it and not by their ink.
    const float width = font.getStringWidthFloat(text);
    float x = (float)area.getX();
    if (just.testFlags(juce::Justification::horizontallyCentred))
        x = (float)area.getX() + ((float)area.getWidth() - width) * 0.5f;
    else if (just.testFlags(juce::Justification::right))
        x = (float)area.getRight() - width;
    const float cap = CapHeight(font);
    // Y grows downwards and the capitals stand above the baseline, so the baseline lies (height +
    // cap) / 2 below the top of the area. With y = 8, height 14 and cap 7 that is 18.5, rounded to
    // 19: the capitals fill rows 12 to 18. Without the rounding, horizontal stems would be smeared
    // over two rows.
    const float baseline = std::round((float)area.getY() + ((float)area.getHeight() + cap) * 0.5f);
    p.applyTransform(juce::AffineTransform::translation(std::round(x), baseline));
    FillCrisp(g, p, colour);
}

//==============================================================================
// A 5-pixel-high font for the tiny scale labels (6 and 8 pixel high pictures),
// where outline text would be a smudge. One pixel between glyphs.

struct PixelGlyph
{
    char c;
    // One string per pixel row, '#' for a lit pixel. The five strings of a glyph must have the
    // same length, because the width is taken from the first and used as the index limit for the
    // others; a shorter row would be read past its end.
    const char* rows[5];
};

const PixelGlyph kPixelGlyphs[] = {
    { '0', { "###", "#.#", "#.#", "#.#", "###" } }, { '1', { ".#.", "##.", ".#.", ".#.", "###" } },
    { '2', { "###", "..#", "###", "#..", "###" } }, { '3', { "###", "..#", ".##", "..#", "###" } },
    { '4', { "#.#", "#.#", "###", "..#", "..#" } }, { '5', { "###", "#..", "###", "..#", "###" } },
    { '6', { "###", "#..", "###", "#.#", "###" } }, { '7', { "###", "..#", "..#", ".#.", ".#." } },
    { '8', { "###", "#.#", "###", "#.#", "###" } }, { '9', { "###", "#.#", "###", "..#", "###" } },
    { '.', { ".", ".", ".", ".", "#" } },           { '-', { "...", "...", "###", "...", "..." } },
    { '+', { "...", ".#.", "###", ".#.", "..." } }, { 'k', { "#..", "#.#", "##.", "#.#", "#.#" } },
    { 's', { "...", ".##", "##.", "..#", "##." } }, { 'x', { "...", "#.#", ".#.", "#.#", "..." } },
    { 'm', { ".....", "####.", "#.#.#", "#.#.#", "#.#.#" } },
    { ' ', { "..", "..", "..", "..", ".." } },
};

// A linear search that returns null for a character without a glyph. PixelTextWidth and
// DrawPixelText both skip such characters, so the measured width and the drawn text agree. A new
// label with other characters needs them added to the table first.
const PixelGlyph* FindPixelGlyph(char c)
{
    for (const auto& glyph : kPixelGlyphs)
        if (glyph.c == c)
            return &glyph;
    return nullptr;
}

// Adds the glyph widths and one blank column between glyphs, with none after the last. For "250ms"
// that is 3 + 3 + 3 + 5 + 3 plus four gaps, 21 pixels.
int PixelTextWidth(const char* text)
{
    int w = 0;
    for (const char* p = text; *p != 0; ++p)
        if (const auto* glyph = FindPixelGlyph(*p))
            w += (w > 0 ? 1 : 0) + (int)std::strlen(glyph->rows[0]);
    return w;
}

// Draws text with its top-left corner at (x, y).
void DrawPixelText(Graphics& g, const char* text, int x, int y, Colour colour)
{
    // The colour is set once, before the loops. Inside them the variable col is a glyph column and
    // hides the namespace of the same name.
    g.setColour(colour);
    for (const char* p = text; *p != 0; ++p)
    {
        const auto* glyph = FindPixelGlyph(*p);
        if (glyph == nullptr)
            continue;
        const int w = (int)std::strlen(glyph->rows[0]);
        for (int row = 0; row < 5; ++row)
            for (int col = 0; col < w; ++col)
                if (glyph->rows[row][col] == '#')
                    g.fillRect(x + col, y + row, 1, 1);
        x += w + 1;
    }
}

// Pixel text in `area`: left, centred or right, vertically centred.
void DrawPixelLabel(Graphics& g, const char* text, Rectangle<int> area, Colour colour,
                    juce::Justification just = juce::Justification::centred)
{
    // A text wider than its area is not cut off: a right-aligned one starts left of the area, a
    // centred one sticks out at both ends. The label areas have to be chosen wide enough for their
    // texts.
    const int w = PixelTextWidth(text);
    int x = area.getX();
    if (just.testFlags(juce::Justification::horizontallyCentred))
        x = area.getX() + (area.getWidth() - w) / 2;
    else if (just.testFlags(juce::Justification::right))
        x = area.getRight() - w;
    // Five is the glyph height. The integer division puts an odd spare row below the text: in an
    // 8-pixel area the text starts at row 1 and leaves two rows free underneath.
    DrawPixelText(g, text, x, area.getY() + (area.getHeight() - 5) / 2, colour);
}

//==============================================================================
// Shared shapes.

void DisplayBox(Graphics& g, Rectangle<int> r, float corner = 2.0f)
{
    // The fill covers the whole rectangle, while the border is drawn half a pixel inside it. A
    // line one pixel wide then lies exactly on the outermost pixels; on the unreduced edge it
    // would be spread over two rows, half of it outside the box.
    const auto f = r.toFloat();
    g.setColour(col::displayFill);
    g.fillRoundedRectangle(f, corner);
    g.setColour(col::displayBorder);
    g.drawRoundedRectangle(f.reduced(0.5f), corner, 1.0f);
}

// The faint highlight runs one row below the top edge and stops 4 pixels short of the sides, the
// corner radius, so it does not cross the rounded corners. The border goes on last, over the edge
// of the fill.
void Section(Graphics& g, Rectangle<int> r)
{
    const auto f = r.toFloat();
    g.setColour(col::sectionFill);
    g.fillRoundedRectangle(f, 4.0f);
    g.setColour(Colour(0x0cffffff));
    g.drawHorizontalLine(r.getY() + 1, f.getX() + 4.0f, f.getRight() - 4.0f);
    g.setColour(col::sectionBorder);
    g.drawRoundedRectangle(f.reduced(0.5f), 4.0f, 1.0f);
}

// The corners may come in either winding order, since a single triangle is filled the same way in
// both.
juce::Path Triangle(float x1, float y1, float x2, float y2, float x3, float y3)
{
    juce::Path p;
    p.addTriangle(x1, y1, x2, y2, x3, y3);
    return p;
}

//==============================================================================
// Knob: 131 positions over a 300 degree sweep, minimum first.

constexpr int kDialFrames = 131;
// 300 degrees in radians, about 5.24. The gap of 60 degrees lies at the bottom of the knob,
// because PaintDial puts the sweep evenly on both sides of straight up.
constexpr float kDialSweep = juce::MathConstants<float>::pi * 300.0f / 180.0f;

// Angles are measured clockwise from straight up. Frame 0 stands at -150 degrees, frame 65 at (65
// / 130) * 300 - 150 = 0 and frame 130 at +150. The division by kDialFrames - 1 is what lets the
// last frame reach the end of the sweep. Layers are painted from the back to the front: ring,
// body, pointer.
void PaintDial(Graphics& g, int frame, int w, int h)
{
    const float p = (float)frame / (float)(kDialFrames - 1);
    const float cx = (float)w * 0.5f, cy = (float)h * 0.5f;
    const float start = -kDialSweep * 0.5f;
    const float angle = start + p * kDialSweep;

    // Value ring: the whole sweep dim, the covered part lit.
    const float ringR = std::min(cx, cy) - 2.0f;
    juce::Path track;
    track.addCentredArc(cx, cy, ringR, ringR, 0.0f, start, start + kDialSweep, true);
    g.setColour(col::knobTrack);
    g.strokePath(track, juce::PathStrokeType(2.5f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    // At the minimum the covered part has no length, so frame 0 shows the dim track alone.
    if (frame > 0)
    {
        juce::Path lit;
        lit.addCentredArc(cx, cy, ringR, ringR, 0.0f, start, angle, true);
        g.setColour(col::title);
        g.strokePath(lit, juce::PathStrokeType(2.5f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    }

    // Body.
    const float bodyR = ringR - 3.5f;
    g.setColour(Colour(0xff050607));
    // A nearly black ellipse, one pixel wider on each side and three pixels lower than the body.
    // The body covers the rest of it, so what remains visible reads as a shadow below the knob.
    g.fillEllipse(cx - bodyR - 1.0f, cy - bodyR, (bodyR + 1.0f) * 2.0f, (bodyR + 1.5f) * 2.0f);
    g.setGradientFill(juce::ColourGradient(Colour(0xff464e57), cx, cy - bodyR, Colour(0xff1a1e22), cx, cy + bodyR,
                                           false));
    g.fillEllipse(cx - bodyR, cy - bodyR, bodyR * 2.0f, bodyR * 2.0f);
    g.setColour(Colour(0xff2b3137));
    // The inner disc leaves 2.5 pixels of the gradient showing around it, which makes the bevelled
    // rim.
    g.fillEllipse(cx - bodyR + 2.5f, cy - bodyR + 2.5f, (bodyR - 2.5f) * 2.0f, (bodyR - 2.5f) * 2.0f);
    g.setColour(Colour(0x30ffffff));
    g.drawEllipse(cx - bodyR + 0.5f, cy - bodyR + 0.5f, bodyR * 2.0f - 1.0f, bodyR * 2.0f - 1.0f, 1.0f);

    // Pointer.
    const float s = std::sin(angle), c = std::cos(angle);
    g.setColour(Colour(0xffeef3f8));
    // X follows the sine and y the negated cosine, because the angle starts at straight up and y
    // grows downwards. The line runs from 3.5 pixels off the centre to 1.5 pixels inside the edge
    // of the body, from radius 3.5 to 11 in a 36-pixel-high frame.
    g.drawLine(cx + s * 3.5f, cy - c * 3.5f, cx + s * (bodyR - 1.5f), cy - c * (bodyR - 1.5f), 2.0f);
}

//==============================================================================
// Buttons.

enum class ButtonLook
{
    off,
    offPressed,
    on,
    onPressed
};

// Together with IsPressed this splits a look into two independent properties: the lit colours
// follow this one, the sunken shading and the shift by a pixel follow the other.
bool IsOn(ButtonLook look)
{
    return look == ButtonLook::on || look == ButtonLook::onPressed;
}

bool IsPressed(ButtonLook look)
{
    return look == ButtonLook::offPressed || look == ButtonLook::onPressed;
}

// Two frames: rest, then pressed / on. Four frames: off, off pressed, on, on pressed.
ButtonLook LookOfFrame(int frame, int frames)
{
    // The second of two frames counts as both on and pressed, so a button with two frames lights
    // up and sinks at the same time.
    if (frames == 2)
        return frame == 0 ? ButtonLook::off : ButtonLook::onPressed;
    static const ButtonLook four[4] = { ButtonLook::off, ButtonLook::offPressed, ButtonLook::on, ButtonLook::onPressed };
    // A frame number outside 0 to 3 takes the nearest look instead of reading past the array.
    return four[juce::jlimit(0, 3, frame)];
}

// The two "select" buttons beside the pattern and algorithm names: step up / down.
void PaintSelectButton(Graphics& g, int frame, int w, int h)
{
    // One button carries both arrows, and pressing it lights them together; the picture does not
    // tell which half was hit. The 22-pixel disc is centred in the frame, which leaves 5 pixels
    // free on each side at 32 x 32.
    const bool down = frame == 1;
    const float d = 22.0f;
    const auto r = Rectangle<float>(((float)w - d) * 0.5f, ((float)h - d) * 0.5f, d, d);
    g.setColour(Colour(0xff050607));
    g.fillEllipse(r.translated(0.0f, 1.0f));
    // The pressed state turns the gradient round, dark above and lighter below, so the disc looks
    // pushed in. The arrows move down a pixel with it.
    g.setGradientFill(juce::ColourGradient(down ? Colour(0xff1d2227) : Colour(0xff434b54), r.getCentreX(), r.getY(),
                                           down ? Colour(0xff2a3138) : Colour(0xff1c2024), r.getCentreX(),
                                           r.getBottom(), false));
    g.fillEllipse(r);
    g.setColour(down ? col::title.withAlpha(0.7f) : Colour(0x38ffffff));
    g.drawEllipse(r.reduced(0.5f), 1.0f);

    const float cx = r.getCentreX(), cy = r.getCentreY() + (down ? 1.0f : 0.0f);
    g.setColour(down ? col::title : col::label);
    g.fillPath(Triangle(cx - 4.0f, cy - 2.0f, cx + 4.0f, cy - 2.0f, cx, cy - 6.5f));
    g.fillPath(Triangle(cx - 4.0f, cy + 2.0f, cx + 4.0f, cy + 2.0f, cx, cy + 6.5f));
}

// Env Enable: off, off pressed, on, on pressed; a lamp over the word.
void PaintEnableButton(Graphics& g, int frame, int w, int h)
{
    const ButtonLook look = LookOfFrame(frame, 4);
    const bool on = IsOn(look), pressed = IsPressed(look);
    const auto r = Rectangle<float>(2.0f, 2.0f, (float)w - 4.0f, (float)h - 4.0f);
    // The dark copy one pixel lower shows as a thin shadow under the button's body, which is drawn
    // over it next.
    g.setColour(Colour(0xff050607));
    g.fillRoundedRectangle(r.translated(0.0f, 1.0f), 3.0f);
    g.setGradientFill(juce::ColourGradient(pressed ? Colour(0xff22272c) : Colour(0xff3c434b), 0.0f, r.getY(),
                                           pressed ? Colour(0xff2b3138) : Colour(0xff1d2125), 0.0f, r.getBottom(),
                                           false));
    g.fillRoundedRectangle(r, 3.0f);
    g.setColour(Colour(0x30ffffff));
    g.drawRoundedRectangle(r.reduced(0.5f), 3.0f, 1.0f);

    const float dy = pressed ? 1.0f : 0.0f;
    const float lampX = (float)w * 0.5f, lampY = 9.0f + dy;
    // The glow is a wider, mostly transparent disc and has to be drawn before the lamp, which then
    // covers its middle.
    if (on)
    {
        g.setColour(col::green.withAlpha(0.25f));
        g.fillEllipse(lampX - 5.0f, lampY - 5.0f, 10.0f, 10.0f);
    }
    g.setColour(on ? col::green : Colour(0xff3a4440));
    g.fillEllipse(lampX - 3.0f, lampY - 3.0f, 6.0f, 6.0f);
    g.setColour(Colour(0x60000000));
    g.drawEllipse(lampX - 3.0f, lampY - 3.0f, 6.0f, 6.0f, 0.8f);

    DrawText(g, "ENVELOPE", Rectangle<int>(0, 15 + (int)dy, w, 11), UiFont(9.0f, true, 0.9f),
             on ? Colour(0xffeef3f8) : col::dim);
}

// Envelope threshold thumb: an arrow pointing at the input meter.
void PaintMeterSliderThumb(Graphics& g, int, int w, int h)
{
    // The tip is at the right edge at half height. The frame is 9 pixels high, so the tip lies at
    // 4.5, the centre of the middle pixel row, and the arrow marks one definite row.
    const auto arrow = Triangle(1.0f, 0.5f, (float)w - 1.0f, (float)h * 0.5f, 1.0f, (float)h - 0.5f);
    g.setColour(Colour(0xffdce3ea));
    g.fillPath(arrow);
    g.setColour(Colour(0xff0a0c0e));
    g.strokePath(arrow, juce::PathStrokeType(1.0f));
}

// The time-scale button (shown reversed: frame 0 while on, frame 1 while off).
void PaintTimeFactor(Graphics& g, int frame, int w, int h)
{
    // Frame 0 is the lit one, the reverse of the other buttons, so LookOfFrame cannot be used for
    // this strip.
    const bool lit = frame == 0;
    const auto r = Rectangle<float>(0.0f, 0.0f, (float)w, (float)h);
    g.setColour(lit ? col::title : Colour(0xff262c33));
    g.fillRoundedRectangle(r, 2.0f);
    g.setColour(lit ? col::title.brighter(0.3f) : Colour(0xff3d4650));
    g.drawRoundedRectangle(r.reduced(0.5f), 2.0f, 1.0f);
    DrawPixelLabel(g, "x10", Rectangle<int>(0, 0, w, h), lit ? Colour(0xff08121c) : Colour(0xff8c98a4));
}

// Labels under the time response: frame 0 for 0..0.25 s, frame 1 for 0..2.5 s.
// The display starts 8 pixels into the picture and is 310 pixels wide.
void PaintTimeScale(Graphics& g, int frame, int w, int h)
{
    static const char* const shortLabels[6] = { "0", "50", "100", "150", "200", "250ms" };
    static const char* const longLabels[6] = { "0", "0.5", "1.0", "1.5", "2.0", "2.5s" };
    const char* const* labels = frame == 0 ? shortLabels : longLabels;
    for (int k = 0; k < 6; ++k)
    {
        // The labels stand 62 pixels apart, the spacing of the grid lines PanelDisplays draws in
        // the time response. Five steps make the 310 pixels of the display; a change of one has to
        // be made in both.
        const int x = 8 + k * 62;
        const int tw = PixelTextWidth(labels[k]);
        int left = x - tw / 2;
        // The last label cannot be centred on its mark: at x = 318 the 21 pixels of "250ms" would
        // run past the 321-pixel picture. It is set against the right edge instead, starting at
        // 321 - 1 - 21 = 299.
        if (k == 5)
            left = w - 1 - tw;
        DrawPixelText(g, labels[k], std::max(0, left), (h - 5) / 2, Colour(0xff8fa3b8));
    }
}

// The XY pad's handle: frame 0 is drawn; frame 1 is a lit variant.
void PaintRedHandle(Graphics& g, int frame, int w, int h)
{
    const float cx = (float)w * 0.5f, cy = (float)h * 0.5f, r = std::min(cx, cy) - 1.0f;
    // A translucent disc, half a pixel larger all round and slightly lower, is drawn first and
    // leaves a soft dark edge that sets the handle off from the field behind it.
    g.setColour(Colour(0x80000000));
    g.fillEllipse(cx - r - 0.5f, cy - r + 0.5f, r * 2.0f + 1.0f, r * 2.0f + 1.0f);
    g.setColour(frame == 0 ? Colour(0xffe23b32) : Colour(0xffff6a5c));
    g.fillEllipse(cx - r, cy - r, r * 2.0f, r * 2.0f);
    g.setColour(Colour(0xffffd0cc));
    g.drawEllipse(cx - r + 0.5f, cy - r + 0.5f, r * 2.0f - 1.0f, r * 2.0f - 1.0f, 1.0f);
    g.setColour(Colour(0xffffffff));
    g.fillEllipse(cx - 1.5f, cy - 1.5f, 3.0f, 3.0f);
}

// The equaliser displays' handles: low, middle, high.
void PaintEqHandle(Graphics& g, int w, int h, Colour colour)
{
    const float cx = (float)w * 0.5f, cy = (float)h * 0.5f, r = std::min(cx, cy) - 1.0f;
    g.setColour(Colour(0xa0000000));
    g.fillEllipse(cx - r, cy - r, r * 2.0f, r * 2.0f);
    g.setColour(colour);
    // The ring's path is pulled in by 0.75, half its stroke width, so its outer edge coincides
    // with the dark disc beneath. The translucent disc keeps the curve behind the handle visible.
    g.drawEllipse(cx - r + 0.75f, cy - r + 0.75f, r * 2.0f - 1.5f, r * 2.0f - 1.5f, 1.5f);
    g.fillEllipse(cx - 1.5f, cy - 1.5f, 3.0f, 3.0f);
}

void PaintEqHandleLow(Graphics& g, int, int w, int h)
{
    PaintEqHandle(g, w, h, Colour(0xffffc35a));
}

void PaintEqHandleMid(Graphics& g, int, int w, int h)
{
    PaintEqHandle(g, w, h, Colour(0xfff2f5f8));
}

void PaintEqHandleHigh(Graphics& g, int, int w, int h)
{
    PaintEqHandle(g, w, h, Colour(0xff5fb8ff));
}

// The energy-decay display's axis labels. Levels sit left of the vertical
// edge (right-aligned), times under the floor edge, frequencies above the
// back wall. Frames 0-3, 14 and 15 are spare.
void PaintEdrLabel(Graphics& g, int frame, int w, int h)
{
    static const char* const texts[20] = { "",   "",   "",   "",   "-30", "-20", "-10", "0",  "+10", "0s",
                                            "1s", "2s", "3s", "4s", "5s",  "",    "20",  "200", "2k",  "20k" };
    // The frame number indexes the table directly, so the strip in ImageTable must not have more
    // than 20 frames. An empty text paints nothing, and its cell stays transparent.
    const char* text = texts[frame];
    if (*text == 0)
        return;
    // Levels are trimmed by one pixel and right-aligned, so they end at the same column whatever
    // their length. "-30" is 11 pixels wide and starts at 15 - 11 = 4 in the 16-pixel cell, with
    // the last column clear.
    const bool level = frame >= 4 && frame <= 8;
    DrawPixelLabel(g, text, Rectangle<int>(0, 0, w, h).withTrimmedRight(level ? 1 : 0), col::title,
                   level ? juce::Justification::right : juce::Justification::centred);
}

//==============================================================================
// Menu bar buttons.

enum class BarGlyph
{
    none,
    previous,
    next,
    menu
};

void PaintBarButton(Graphics& g, int w, int h, ButtonLook look, const char* text, BarGlyph glyph, Colour litColour)
{
    const bool on = IsOn(look), pressed = IsPressed(look);
    // These pictures are filled edge to edge and have no transparent parts. The dark columns at
    // both sides and the dark bottom row separate neighbouring buttons.
    g.setGradientFill(juce::ColourGradient(pressed ? Colour(0xff121518) : Colour(0xff262b31), 0.0f, 0.0f,
                                           pressed ? Colour(0xff1a1e22) : Colour(0xff131619), 0.0f, (float)h, false));
    g.fillRect(0, 0, w, h);
    g.setColour(Colour(0x14ffffff));
    g.fillRect(1, 0, w - 2, 1);
    g.setColour(Colour(0xff07080a));
    g.fillRect(0, 0, 1, h);
    g.fillRect(w - 1, 0, 1, h);
    g.fillRect(0, h - 1, w, 1);
    if (on)
    {
        // The lit bar lies on the third and fourth rows from the bottom, above the dark bottom
        // row, and stops 3 pixels from each side.
        g.setColour(litColour.withAlpha(0.85f));
        g.fillRect(3, h - 4, w - 6, 2);
    }

    const Colour ink = on ? litColour : (pressed ? col::label.brighter(0.2f) : col::label);
    const float dy = pressed ? 1.0f : 0.0f;
    const float cx = (float)w * 0.5f, cy = (float)h * 0.5f - 1.0f + dy;
    // Besides colouring the arrows, this replaces the translucent colour left by the lit bar. The
    // captions below are drawn as images through FillCrisp and would otherwise take on that bar's
    // opacity.
    g.setColour(ink);
    switch (glyph)
    {
    case BarGlyph::previous:
        g.fillPath(Triangle(cx + 3.0f, cy - 5.0f, cx + 3.0f, cy + 5.0f, cx - 4.0f, cy));
        // The arrows return here because their buttons have no caption. A menu button draws its
        // caption higher than a plain one, to leave room for the small triangle under it.
        return;
    case BarGlyph::next:
        g.fillPath(Triangle(cx - 3.0f, cy - 5.0f, cx - 3.0f, cy + 5.0f, cx + 4.0f, cy));
        return;
    case BarGlyph::menu:
        DrawText(g, text, Rectangle<int>(0, 6 + (int)dy, w, 11), UiFont(9.0f, true, 0.85f), ink);
        g.setColour(ink);
        g.fillPath(Triangle(cx - 3.0f, 19.0f + dy, cx + 3.0f, 19.0f + dy, cx, 22.0f + dy));
        return;
    case BarGlyph::none:
        break;
    }
    // A single letter is drawn larger and unsqueezed, while a word has to be smaller and narrower
    // to fit a button about 41 to 47 pixels wide.
    const bool single = std::strlen(text) == 1;
    DrawText(g, text, Rectangle<int>(0, 8 + (int)dy, w, 12), UiFont(single ? 11.0f : 9.0f, true, single ? 1.0f : 0.85f),
             ink);
}

using FramePainter = std::function<void(Graphics&, int frame, int w, int h)>;

FramePainter BarButton(int frames, const char* text, BarGlyph glyph = BarGlyph::none,
                       Colour litColour = col::title)
{
    // The painter keeps copies of the arguments, but of the text it copies just the pointer. The
    // characters must outlive the painter, which string literals do.
    return [=](Graphics& g, int frame, int w, int h) {
        PaintBarButton(g, w, h, LookOfFrame(frame, frames), text, glyph, litColour);
    };
}

//==============================================================================
// Bitmap fonts: one row of 95 glyphs, codes 32 to 126, each in a cell of its
// fixed width. The ink keeps a pixel clear on each side, so the panel's
// fonts stay readable with their glyph spacing of -1.

constexpr int kGlyphWidths[95] = {
    6, 3, 5, 9, 7, 8, 8, 3, 5, 5, 7, 7, 4, 6, 3, 8,                                  // 32..47
    6, 6, 6, 6, 6, 6, 6, 6, 6, 6,                                                    // digits
    3, 4, 8, 6, 8, 7, 10,                                                            // 58..64
    6, 6, 6, 6, 6, 6, 6, 6, 5, 7, 6, 6, 7, 7, 6, 6, 6, 6, 6, 5, 6, 7, 7, 7, 7, 6,    // A..Z
    4, 8, 4, 7, 6, 4,                                                                // 91..96
    6, 6, 6, 6, 6, 6, 6, 6, 3, 4, 6, 3, 7, 6, 6, 6, 6, 4, 6, 5, 6, 7, 7, 7, 6, 6,    // a..z
    6, 3, 6, 9,                                                                      // 123..126
};

constexpr int kFontRowWidth = 567;
// The baseline lies at 8, so three of these rows are left for descenders.
constexpr int kFontHeight = 11;

// Evaluated during compilation. Changing one glyph width without adapting kFontRowWidth stops the
// build, instead of cutting off the last glyphs or leaving a gap at the end of the strip.
constexpr int SumOfGlyphWidths()
{
    int sum = 0;
    for (int w : kGlyphWidths)
        sum += w;
    return sum;
}
static_assert(SumOfGlyphWidths() == kFontRowWidth, "the glyph row is 567 pixels wide");

// Paints the 95 glyphs from left to right, each fitted into its own cell. A transparent background
// is not painted at all, so the strip keeps the clear pixels of the new image; an opaque one fills
// the full row, including the cell of the space.
void PaintFontRow(Graphics& g, int w, int h, Colour ink, Colour background)
{
    if (!background.isTransparent())
    {
        g.setColour(background);
        g.fillRect(0, 0, w, h);
    }
    const juce::Font font = UiFont(10.5f, false);
    const float baseline = 8.0f;
    int cellX = 0;
    for (int i = 0; i < 95; ++i)
    {
        const int cellW = kGlyphWidths[i];
        const juce::String glyph = juce::String::charToString((juce::juce_wchar)(32 + i));
        juce::Path p = TextOutline(font, glyph);
        const auto ink0 = p.getBounds();
        // The space has no outline. It is left out here, and cellX still moves on by its width
        // below.
        if (!p.isEmpty() && ink0.getWidth() > 0.0f)
        {
            // One pixel is kept clear on each side of the cell. A cell of 6 has room for 4 pixels
            // of ink, and a glyph 5 pixels wide is squeezed by 0.8; narrower ink is centred and
            // not stretched. The minimum of 1 keeps the factor above zero.
            const float room = (float)std::max(1, cellW - 2);
            const float squeeze = ink0.getWidth() > room ? room / ink0.getWidth() : 1.0f;
            const float inkW = ink0.getWidth() * squeeze;
            const float left = std::round((float)cellX + 1.0f + (room - inkW) * 0.5f);
            // The order matters: the ink is first moved to x = 0, so that the squeeze leaves its
            // left edge in place, and then shifted into the cell and down to the baseline. Scaling
            // before the first move would also scale the glyph's bearing.
            p.applyTransform(juce::AffineTransform::translation(-ink0.getX(), 0.0f)
                                 .scaled(squeeze, 1.0f)
                                 .translated(left, baseline));
            Graphics::ScopedSaveState keep(g);
            // The clip keeps soft edges from spilling into the next cell, where they would show up
            // as part of another character. It is undone with each glyph, because clip regions
            // intersect and the next cell would otherwise find nothing left to draw in.
            g.reduceClipRegion(cellX, 0, cellW, h);
            FillCrisp(g, p, ink);
        }
        cellX += cellW;
    }
}

void PaintFontBlue(Graphics& g, int, int w, int h)
{
    PaintFontRow(g, w, h, col::textBlue, juce::Colours::transparentBlack);
}

// The ink is nearly white on the selection colour, and the cells are the same as in the other two
// fonts, so a character keeps its place when it is shown selected.
void PaintFontBlueNeg(Graphics& g, int, int w, int h)
{
    PaintFontRow(g, w, h, Colour(0xfff4f8fc), col::selectionBlue);
}

void PaintFontRed(Graphics& g, int, int w, int h)
{
    PaintFontRow(g, w, h, col::textRed, juce::Colours::transparentBlack);
}

//==============================================================================
// Meter bars: the fully lit bar at the bar's size, bottom = lowest level.
// Every third row is a darker seam, so the bar reads as segments.

void PaintMeterColumn(Graphics& g, int w, int h, const std::function<Colour(float)>& colourAt)
{
    for (int y = 0; y < h; ++y)
    {
        const int fromBottom = h - 1 - y;
        // The middle of the row as a proportion of the height, strictly between 0 and 1. In a bar
        // of 73 rows the lowest has 0.5 / 73 and the highest 72.5 / 73.
        const float pos = ((float)fromBottom + 0.5f) / (float)h;
        Colour c = colourAt(pos);
        // The seams are counted from the bottom, so a bar of any height starts with two full rows
        // at its lowest level.
        if (fromBottom % 3 == 2)
            c = c.darker(0.9f);
        for (int x = 0; x < w; ++x)
        {
            // The two outer columns are darkened strongly and their neighbours slightly, which
            // gives the flat bar a rounded look. The colour is already darkened on a seam, so both
            // effects add up there.
            const float edge = (x == 0 || x == w - 1) ? 0.55f : (x == 1 || x == w - 2 ? 0.2f : 0.0f);
            g.setColour(c.darker(edge));
            g.fillRect(x, y, 1, 1);
        }
    }
}

// Output scale: position k/7 is -96, -48, -24, -12, -6, -3, 0, +3 dB.
void PaintOutputMeter(Graphics& g, int, int w, int h)
{
    PaintMeterColumn(g, w, h, [](float pos) {
        // With 169 rows the limit of 6/7 falls between the rows 144 and 145 from the bottom, which
        // leaves the top 24 rows red; the 24 rows under them are yellow.
        if (pos > 6.0f / 7.0f)
            return Colour(0xffff4a3a); // above 0 dB
        if (pos > 5.0f / 7.0f)
            return Colour(0xffffc93c); // -3 .. 0 dB
        // The factor 1.4 is 7/5, so the green reaches its brightest tone exactly where yellow
        // takes over, at 5/7.
        return Colour(0xff2fbf55).interpolatedWith(Colour(0xff63f27f), pos * 1.4f);
    });
}

void PaintEnvInputMeter(Graphics& g, int, int w, int h)
{
    PaintMeterColumn(g, w, h, [](float pos) { return Colour(0xff2fcf52).interpolatedWith(Colour(0xffa2ffae), pos); });
}

void PaintEnvGainMeter(Graphics& g, int, int w, int h)
{
    PaintMeterColumn(g, w, h, [](float pos) { return Colour(0xff1f3f8f).interpolatedWith(Colour(0xff4f8cff), pos); });
}

//==============================================================================
// The panel, 670 x 512. Positions follow the editor's control layout.

struct KnobLabel
{
    int x, y;          // the knob's rectangle (44 x 36), its value text below
    const char* text;
};

// For each entry PanelKnobLabels draws the caption over the rectangle and the value box directly
// under it. An entry therefore needs free space from y - 11 to y + 50.
const KnobLabel kKnobLabels[] = {
    { 464, 190, "THRESH" },  { 516, 190, "HOLD" },     { 464, 258, "ATTACK" },    { 516, 258, "RELEASE" },
    { 120, 342, "DRY DELAY" }, { 180, 342, "SIZE" },   { 232, 342, "DIFFUSION" }, { 292, 342, "LO FREQ" },
    { 344, 342, "LO GAIN" }, { 404, 342, "MID GAIN" }, { 464, 342, "HI FREQ" },   { 516, 342, "HI GAIN" },
    { 120, 436, "WET DELAY" }, { 180, 436, "SIZE" },   { 232, 436, "DECAY" },     { 292, 436, "LO FREQ" },
    { 344, 436, "LO SCALE" }, { 404, 436, "MID SCALE" }, { 464, 436, "HI FREQ" }, { 516, 436, "HI SCALE" },
    { 597, 289, "LATE MIX" }, { 597, 359, "WET MIX" }, { 597, 436, "GAIN" },
};

constexpr int kKnobW = 44, kKnobH = 36, kValueH = 14;

void PanelBackground(Graphics& g, int w, int h)
{
    // The gradient starts at y = 30, the lower edge of the menu bar. The rows above get the first
    // colour and are painted over by the bar's own gradient next.
    g.setGradientFill(juce::ColourGradient(col::panelTop, 0.0f, 30.0f, col::panelBottom, 0.0f, (float)h, false));
    g.fillRect(0, 0, w, h);

    // Menu bar band; the buttons cover its left part.
    g.setGradientFill(juce::ColourGradient(col::barTop, 0.0f, 0.0f, col::barBottom, 0.0f, 30.0f, false));
    g.fillRect(0, 0, w, 30);
    g.setColour(Colour(0xff000000));
    g.fillRect(0, 30, w, 1);
    g.setColour(Colour(0x10ffffff));
    g.fillRect(0, 31, w, 1);
    DisplayBox(g, { 187, 6, 174, 18 });
    DrawText(g, "ORVANT", { 470, 8, 60, 14 }, UiFont(9.0f, true), col::dim, juce::Justification::left);
    DrawText(g, "BRELMAR 6", { 540, 6, 120, 18 }, UiFont(14.0f, true), Colour(0xffdfe7ef), juce::Justification::right);
}

void PanelDisplays(Graphics& g)
{
    Section(g, { 8, 36, 438, 278 });

    // XY pad: size across, decay up.
    DrawText(g, "SIZE / DECAY", { 21, 41, 100, 11 }, UiFont(8.5f, true, 0.92f), col::label);
    DisplayBox(g, { 31, 53, 80, 80 });
    g.setColour(col::gridLine);
    for (int k = 1; k < 4; ++k)
    {
        // The field inside the 2-pixel frame is 76 pixels wide and starts at (33, 55). The lines
        // divide a span of 62 that is inset by 7, half the 15-pixel handle rounded down. The
        // integer quarters are 15, 31 and 46, which puts the middle line at x = 71, the centre of
        // the box.
        g.fillRect(33 + 7 + k * 62 / 4, 55, 1, 76);
        g.fillRect(33, 55 + 7 + k * 62 / 4, 76, 1);
    }

    // Time response, its time-scale button and its scale labels.
    DrawText(g, "TIME RESPONSE", { 121, 46, 120, 11 }, UiFont(8.5f, true, 0.92f), col::label,
             juce::Justification::left);
    DrawText(g, "TIME", { 340, 47, 52, 11 }, UiFont(8.0f, false), col::dim, juce::Justification::right);
    DisplayBox(g, { 119, 59, 314, 68 });
    g.setColour(col::gridLine);
    for (int k = 1; k < 5; ++k)
        g.fillRect(121 + k * 62, 61, 1, 64);
    for (int k = 1; k < 3; ++k)
        g.fillRect(121, 61 + (64 * k + 1) / 3, 310, 1);

    // Equaliser displays: plot 96 x 64 at (10, 10) of each.
    struct Eq
    {
        int y;
        const char* name;
        // Zero is the top of the plot and 1 its bottom, so 0.25, 0.5 and 0.75 fall on rows 16, 32
        // and 48 of 64.
        float gridLevels[3]; // as proportions from the top
    };
    const Eq eqs[2] = {
        { 139, "EARLY", { 0.25f, 0.5f, 0.75f } }, // -6, -12, -18 dB
        { 228, "LATE", { 0.25f, 0.5f, 0.75f } },  // x2, x1, x0.5
    };
    static const struct
    {
        float hz;
        const char* text;
    } freqs[3] = { { 100.0f, "100" }, { 1000.0f, "1k" }, { 10000.0f, "10k" } };
    for (const auto& eq : eqs)
    {
        DisplayBox(g, { 28, eq.y, 116, 84 }, 3.0f);
        g.setColour(Colour(0xff0c1014));
        g.fillRect(38, eq.y + 10, 96, 64);
        for (int k = 0; k < 3; ++k)
        {
            // A logarithmic axis from 20 Hz at the left edge to 20 kHz at the right: three
            // decades, hence the logarithm of 1000, with 32 pixels for each. For 1 kHz the offset
            // is 96 * ln(50) / ln(1000) = 54.4, so the line stands at 38 + 54 = 92.
            const int x = 38 + (int)std::lround(96.0 * std::log(freqs[k].hz / 20.0) / std::log(1000.0));
            g.setColour(col::gridLine);
            g.fillRect(x, eq.y + 10, 1, 64);
            DrawPixelLabel(g, freqs[k].text, { x - 10, eq.y + 75, 20, 8 }, col::dim);
            const int y = eq.y + 10 + (int)std::lround(64.0f * eq.gridLevels[k]);
            // The stronger line marks x1, the middle of the late display. The display is
            // recognised by its y position, so moving it in the table above means changing this
            // test too.
            g.setColour(k == 1 && eq.y == 228 ? col::gridStrong : col::gridLine);
            g.fillRect(38, y, 96, 1);
        }
        // The title runs up the box's left margin: the handles sit on the
        // plot's top edge when the shelves are flat.
        {
            juce::Graphics::ScopedSaveState save(g);
            // The rotation takes a point (x, y) of the text to (29 + y, eq.y + 74 - x). The 64 x 8
            // area becomes a strip 8 pixels wide that begins at the plot's lower edge and reads
            // upwards to its top. A quarter turn with whole offsets maps pixels onto pixels, so
            // the text stays sharp.
            g.addTransform(juce::AffineTransform::rotation(-juce::MathConstants<float>::halfPi)
                               .translated(29.0f, (float)(eq.y + 74)));
            DrawText(g, eq.name, { 0, 0, 64, 8 }, UiFont(6.5f, true, 0.92f), col::dim);
        }
    }

    // Energy decay (the display paints its own black field).
    DrawText(g, "ENERGY DECAY", { 152, 138, 120, 10 }, UiFont(8.5f, true, 0.92f), col::label,
             juce::Justification::left);
    DisplayBox(g, { 151, 149, 280, 156 }, 2.0f);
}

void PanelEnvelope(Graphics& g)
{
    Section(g, { 452, 36, 120, 278 });
    DrawText(g, "IN", { 467, 86, 30, 10 }, UiFont(8.0f, true), col::label);
    DrawText(g, "GAIN", { 514, 86, 31, 10 }, UiFont(8.0f, true), col::label);

    // Threshold slider track (the thumb's centre runs 97..176).
    g.setColour(col::displayFill);
    g.fillRect(464, 96, 3, 82);
    g.setColour(col::dim);
    g.fillRect(465, 97, 1, 80);

    // Meter slots, 11 x 73 each, and their scales.
    static const char* const inDb[7] = { "-72", "-60", "-48", "-36", "-24", "-12", "0" };
    static const char* const gainDb[7] = { "-36", "-30", "-24", "-18", "-12", "-6", "0" };
    for (int m = 0; m < 2; ++m)
    {
        // The slot is one pixel larger on every side than the 11 x 73 meter picture, whose
        // top-left corner belongs at (x, 99). Both slots share their heights, and the two scales
        // differ just in their texts.
        const int x = m == 0 ? 477 : 524;
        g.setColour(col::displayFill);
        g.fillRect(x - 1, 98, 13, 75);
        g.setColour(Colour(0xff11161b));
        for (int y = 99 + 2; y < 172; y += 3)
            g.fillRect(x, y, 11, 1);
        for (int k = 0; k <= 6; ++k)
        {
            // Six equal steps over 73 rows, from 172 at the bottom to 99 at the top. The middle
            // one is 36.5, rounded up to 37, which gives y = 135. The text is 5 pixels high and
            // starts 2 higher, so its middle row lies on the level.
            const int y = 172 - (int)std::lround(73.0 * k / 6.0);
            DrawPixelText(g, m == 0 ? inDb[k] : gainDb[k], x + 15, juce::jlimit(96, 170, y - 2), col::dim);
        }
    }
}

void PanelOutput(Graphics& g)
{
    Section(g, { 578, 36, 86, 468 });
    DrawText(g, "OUTPUT", { 578, 42, 86, 13 }, UiFont(10.0f, true), col::title);
    DrawText(g, "L", { 586, 67, 24, 11 }, UiFont(9.0f, true), col::label);
    DrawText(g, "R", { 627, 67, 24, 11 }, UiFont(9.0f, true), col::label);
    DisplayBox(g, { 586, 81, 24, 15 });
    DisplayBox(g, { 627, 81, 24, 15 });

    // The left edges of the two bars. As in the envelope section, the slot has a border of one
    // pixel around the bar, here 11 x 169 from y = 99.
    for (int x : { 592, 635 })
    {
        g.setColour(col::displayFill);
        g.fillRect(x - 1, 98, 13, 171);
        g.setColour(Colour(0xff11161b));
        for (int y = 99 + 2; y < 268; y += 3)
            g.fillRect(x, y, 11, 1);
    }
    static const char* const db[8] = { "", "-48", "-24", "-12", "-6", "-3", "0", "+3" };
    // The count starts at 1 because the lowest level has no label. The steps are equal in pixels
    // but not in decibels, matching the zones of PaintOutputMeter: 0 dB is k = 6, at 268 - 145 =
    // 123, where the red begins.
    for (int k = 1; k <= 7; ++k)
    {
        const int y = 268 - (int)std::lround(169.0 * k / 7.0);
        g.setColour(k == 6 ? col::label : col::dim);
        g.fillRect(605, y, 2, 1);
        g.fillRect(631, y, 2, 1);
        // The 24 pixels between the two columns of ticks are shared by both meters. The area is 7
        // high and starts 3 above the tick, which puts the middle row of the text on the tick's
        // row.
        DrawPixelLabel(g, db[k], { 607, y - 3, 24, 7 }, k == 6 ? col::label : col::dim);
    }
}

void PanelRows(Graphics& g)
{
    Section(g, { 8, 318, 564, 88 });
    Section(g, { 8, 410, 564, 94 });

    DrawText(g, "EARLY", { 15, 323, 98, 13 }, UiFont(11.0f, true), col::title, juce::Justification::left);
    DrawText(g, "REFLECTIONS", { 15, 336, 98, 11 }, UiFont(8.5f, true, 0.92f), col::title.withAlpha(0.75f),
             juce::Justification::left);
    DrawText(g, "TYPE", { 15, 360, 64, 10 }, UiFont(8.0f, true), col::label);
    DisplayBox(g, { 15, 372, 64, 20 });

    DrawText(g, "LATE", { 15, 415, 98, 13 }, UiFont(11.0f, true), col::title, juce::Justification::left);
    DrawText(g, "REVERB", { 15, 428, 98, 11 }, UiFont(8.5f, true, 0.92f), col::title.withAlpha(0.75f),
             juce::Justification::left);
    DrawText(g, "ALGORITHM", { 15, 454, 64, 10 }, UiFont(8.0f, true), col::label);
    DisplayBox(g, { 15, 466, 64, 20 });

    // Group seams: delays | size and diffusion | damping.
    g.setColour(Colour(0xff2a3036));
    // The same seams serve both rows, because their knobs stand at the same x positions. They keep
    // 8 pixels clear of the upper and lower edge of each section.
    for (int x : { 116, 172, 284 })
    {
        g.fillRect(x, 326, 1, 72);
        g.fillRect(x, 418, 1, 78);
    }
}

void PanelKnobLabels(Graphics& g)
{
    const juce::Font font = UiFont(8.5f, true, 0.9f);
    for (const auto& k : kKnobLabels)
    {
        // The caption area is wider than the knob by 10 pixels on each side, 64 in all, while some
        // knobs stand 52 apart. Neighbouring areas overlap, so a caption wider than about 52
        // pixels would run into the next one; the squeezed font helps to avoid that.
        DrawText(g, k.text, { k.x - 10, k.y - 11, kKnobW + 20, 10 }, font, col::label);
        DisplayBox(g, { k.x, k.y + kKnobH, kKnobW, kValueH });
    }
}

void PaintPanel(Graphics& g, int, int w, int h)
{
    // The background has to come first, since it fills the whole picture and would cover anything
    // drawn earlier. The labels come after the sections on which their knobs stand.
    PanelBackground(g, w, h);
    PanelDisplays(g);
    PanelEnvelope(g);
    PanelOutput(g);
    PanelRows(g);
    PanelKnobLabels(g);
}

//==============================================================================
// Every picture the editor reads: frame size, columns, rows, painter.

struct ImageSpec
{
    const char* file;
    // The strip has columns * rows frames, numbered down the first column and then down the next.
    // The painter gets the frame's number and size and draws as if the frame were a picture of its
    // own at (0, 0).
    int frameWidth, frameHeight, columns, rows;
    FramePainter paint;
};

// A bar button's first argument must equal its number of frames, because LookOfFrame reads a
// frame's meaning from that count. The painters of the dial, the enable button and the axis labels
// count on their frame numbers as well, so changing rows here means changing the painter.
std::vector<ImageSpec> ImageTable()
{
    return {
        { "Orvant_STANDARDS_dial.png", 44, 36, 1, kDialFrames, PaintDial },
        { "Orvant_Standards_SelectButton.png", 32, 32, 1, 2, PaintSelectButton },
        { "Orvant_STANDARD_enablebutton.png", 58, 32, 1, 4, PaintEnableButton },
        { "Orvant_STANDARD_meterslider_L.png", 14, 9, 1, 1, PaintMeterSliderThumb },
        { "Orvant_BR_TimeResponse_factor.png", 35, 8, 1, 2, PaintTimeFactor },
        { "Orvant_BR_TimeResponse_scale.png", 321, 6, 1, 2, PaintTimeScale },
        { "Orvant_STANDARDS_displayhandle_red.png", 15, 15, 1, 2, PaintRedHandle },
        { "Orvant_displayhandle_05.png", 13, 13, 1, 1, PaintEqHandleLow },
        { "Orvant_displayhandle_06.png", 13, 13, 1, 1, PaintEqHandleMid },
        { "Orvant_displayhandle_07.png", 13, 13, 1, 1, PaintEqHandleHigh },
        { "orvant_BR_EDRlabels.png", 16, 8, 20, 1, PaintEdrLabel },
        { "Orvant_STANDARDS_TB_BYPASS.png", 47, 30, 1, 4, BarButton(4, "BYPASS", BarGlyph::none, Colour(0xffff8a4a)) },
        { "Orvant_STANDARDS_TB_UNDO.png", 41, 30, 1, 2, BarButton(2, "UNDO") },
        { "Orvant_STANDARDS_TB_COPY.png", 41, 30, 1, 2, BarButton(2, "COPY") },
        { "Orvant_STANDARDS_TB_CACHE_A.png", 21, 30, 1, 4, BarButton(4, "A") },
        { "Orvant_STANDARDS_TB_CACHE_B.png", 21, 30, 1, 4, BarButton(4, "B") },
        { "Orvant_STANDARDS_TB_PREVIOUS.png", 21, 30, 1, 2, BarButton(2, "", BarGlyph::previous) },
        { "Orvant_STANDARDS_TB_NEXT.png", 21, 30, 1, 2, BarButton(2, "", BarGlyph::next) },
        { "Orvant_STANDARDS_TB_PRESET_2st.png", 41, 30, 1, 2, BarButton(2, "PRESET", BarGlyph::menu) },
        { "Orvant_STANDARDS_TB_TOOLS_2st.png", 41, 30, 1, 2, BarButton(2, "TOOLS", BarGlyph::menu) },
        { "Orvant_STANDARDS_displayfont_blue.png", kFontRowWidth, kFontHeight, 1, 1, PaintFontBlue },
        { "Orvant_STANDARDS_displayfont_blueneg.png", kFontRowWidth, kFontHeight, 1, 1, PaintFontBlueNeg },
        { "Orvant_STANDARDS_displayfont_red.png", kFontRowWidth, kFontHeight, 1, 1, PaintFontRed },
        { "Orvant_QD_OUTPUTmeter.png", 11, 169, 1, 1, PaintOutputMeter },
        { "Orvant_TK_dynmeter_brightgreen.png", 11, 73, 1, 1, PaintEnvInputMeter },
        { "Orvant_TK_dynmeter_darkblue.png", 11, 73, 1, 1, PaintEnvGainMeter },
        { "Orvant_BR_panel.png", 670, 512, 1, 1, PaintPanel },
    };
}

juce::Image Render(const ImageSpec& spec)
{
    // The image is cleared to transparent, so whatever a painter leaves out, such as the corners
    // around a round button, stays see-through in the PNG. The dial strip is the tallest: 131 * 36
    // = 4716 pixels.
    juce::Image image(juce::Image::ARGB, spec.frameWidth * spec.columns, spec.frameHeight * spec.rows, true);
    Graphics g(image);
    const int frames = spec.columns * spec.rows;
    for (int n = 0; n < frames; ++n)
    {
        // With 131 rows frame 5 lies at (0, 180). With a single row the division does the work
        // instead: frame 16 of the axis labels lies at (16 * 16, 0) = (256, 0).
        const int x = (n / spec.rows) * spec.frameWidth;
        const int y = (n % spec.rows) * spec.frameHeight;
        // Saved and restored for each frame, because both the clip region and the origin build on
        // the current state. The clip is given in picture coordinates and so has to be set before
        // the origin moves.
        Graphics::ScopedSaveState keep(g);
        g.reduceClipRegion(x, y, spec.frameWidth, spec.frameHeight);
        g.setOrigin(x, y);
        spec.paint(g, n, spec.frameWidth, spec.frameHeight);
    }
    return image;
}

bool WriteBytes(const juce::File& file, const void* data, size_t size)
{
    // A FileOutputStream on an existing file appends to it, so the old file is removed first.
    file.deleteFile();
    juce::FileOutputStream out(file);
    if (out.failedToOpen() || !out.write(data, size))
        return false;
    // Data may still sit in the stream's buffer after a successful write. Flushing before the
    // status is read makes a late failure, such as a full disk, count in the result.
    out.flush();
    return out.getStatus().wasOk();
}

// The picture is encoded in memory first. If the encoder fails, the function returns before
// WriteBytes deletes the file that is already there.
bool WritePng(const juce::File& file, const juce::Image& image)
{
    juce::MemoryOutputStream bytes;
    if (!juce::PNGImageFormat().writeImageToStream(image, bytes))
        return false;
    return WriteBytes(file, bytes.getData(), bytes.getDataSize());
}

//==============================================================================
// The user manual: a one-page PDF 1.4 in Helvetica.

const char* const kManualFileName = "Pomaret 6 Manual.pdf";

// Parentheses delimit a PDF string and the backslash escapes, so these three get a backslash in
// front: "(VST3)" becomes "(\(VST3\))". Other bytes pass unchanged and are read in the font's
// WinAnsi encoding, so text beyond ASCII must not be handed in as UTF-8.
std::string PdfString(const std::string& text)
{
    std::string out = "(";
    for (char c : text)
    {
        if (c == '(' || c == ')' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + ")";
}

std::string ManualPdf()
{
    struct Line
    {
        bool heading;
        const char* text;
    };
    // One entry is one printed line. Nothing wraps or starts a new page, so long sentences are
    // split by hand and the list must fit on one sheet. The 26 lines here end with a baseline at y
    // = 344.
    const Line lines[] = {
        { true, "Brelmar 6 - User Manual" },
        { false, "Orvant Brelmar 6 is a stereo algorithmic reverb plug-in (VST3)." },
        { false, "" },
        { true, "Menu bar" },
        { false, "Bypass, undo, compare banks A and B (and copy between them), previous and next" },
        { false, "preset, the preset menu (factory and user presets, Save As, Import, Export, the" },
        { false, "user preset manager) and the tools menu (About, this manual, Preferences)." },
        { true, "Early reflections" },
        { false, "Reflection type, size, diffusion and dry delay; the early damping shelves (low" },
        { false, "frequency and gain, mid gain, high frequency and gain), also set by dragging the" },
        { false, "handles of the early damping display." },
        { true, "Late reverb" },
        { false, "Algorithm, size, decay and wet delay; the late damping scales, shown and dragged" },
        { false, "in the late damping display. The size/decay pad moves both sizes and the decay." },
        { true, "Envelope" },
        { false, "When enabled, threshold, attack, hold and release shape the reverb's level; the" },
        { false, "meters show the envelope's input level and gain." },
        { true, "Output" },
        { false, "Late mix, wet mix and output gain, with level meters and peak readouts (click the" },
        { false, "peak values to reset them)." },
        { true, "Displays" },
        { false, "The time response sketches the dry signal, the reflections and the late decay" },
        { false, "(x10 switches to 2.5 s); the energy decay view shows level against time per band." },
        { true, "Values" },
        { false, "Drag a knob, or click its value and type a new one. Alt-click or double-click a" },
        { false, "knob for its default. Preferences set the knob drag mode and the interface scale." },
    };

    std::string content = "BT\n";
    // PDF coordinates start at the bottom of the page, which is 842 high, so y counts down from
    // line to line.
    float y = 790.0f;
    for (const auto& line : lines)
    {
        const float size = line.heading ? 14.0f : 10.5f;
        // Extra space goes above a heading, except for the title at y = 790. The second heading
        // would stand at 790 - 19 - 14 - 14 = 743 and moves down to 735.
        if (line.heading && y < 780.0f)
            y -= 8.0f;
        content += std::string(line.heading ? "/F2 " : "/F1 ") + juce::String(size, 1).toStdString() + " Tf\n";
        // The text matrix is set anew for each line, with the left margin at 56. Positions are
        // absolute and do not depend on the line before.
        content += "1 0 0 1 56 " + juce::String(y, 1).toStdString() + " Tm\n";
        content += PdfString(line.text) + " Tj\n";
        y -= line.heading ? 19.0f : 14.0f;
    }
    content += "ET\n";

    // An object's number is its index plus one, and the references in these strings and in the
    // trailer are written out by hand: 1 catalogue, 2 page list, 3 page, 4 and 5 fonts, 6 page
    // content, 7 document information. Inserting an entry in the middle means renumbering them.
    // The stream's length is taken from the finished content, so that must not change afterwards.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R /F2 5 0 R >> >> "
        "/Contents 6 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
        "<< /Title (Brelmar 6 User Manual) /Author (Orvant) /Producer (br_genimages) >>",
    };

    // The second line is a comment of four bytes above 127, the customary sign to transfer
    // programs that the file is binary. Converted line ends would shift the byte offsets in the
    // table below.
    std::string pdf = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i)
    {
        // The offset is noted before the object is appended, so it points at the first digit of
        // its number.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    // The table has one entry more than there are objects, because entry 0 is the head of the free
    // list.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets)
    {
        char entry[32];
        // A cross-reference entry must be exactly 20 bytes long, since readers find entries by
        // multiplication. Ten digits, a space, five digits, a space, the letter, a space and the
        // line feed add up to that, so the space before the line feed is needed.
        std::snprintf(entry, sizeof(entry), "%010zu 00000 n \n", offset);
        pdf += entry;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R /Info 7 0 R >>\n";
    // A reader starts from the end of the file: this number leads it to the table, and the table
    // leads it to the objects.
    pdf += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

// Returns 0 when everything was written and 1 otherwise. A missing font leads to a warning and not
// to a failure, so the pictures are still produced, though with other letter shapes.
int Run(const juce::File& guiFolder)
{
    if (!juce::Font::findAllTypefaceNames().contains(kSans))
        std::fprintf(stderr, "br_genimages: warning: font \"%s\" not found, texts use the default font\n", kSans);

    // A folder that exists already counts as success, and missing parent folders are created along
    // with it.
    if (!guiFolder.createDirectory())
    {
        std::fprintf(stderr, "br_genimages: cannot create %s\n", guiFolder.getFullPathName().toRawUTF8());
        return 1;
    }
    int failures = 0;
    for (const auto& spec : ImageTable())
    {
        const juce::File file = guiFolder.getChildFile(spec.file);
        if (!WritePng(file, Render(spec)))
        {
            std::fprintf(stderr, "br_genimages: cannot write %s\n", file.getFullPathName().toRawUTF8());
            // A failed file is counted and the loop goes on, so one run reports all the files that
            // could not be written.
            ++failures;
        }
    }
    const std::string pdf = ManualPdf();
    // The manual goes into the folder that contains the gui folder, so this parent must be
    // writable too.
    const juce::File manual = guiFolder.getParentDirectory().getChildFile(kManualFileName);
    if (!WriteBytes(manual, pdf.data(), pdf.size()))
    {
        std::fprintf(stderr, "br_genimages: cannot write %s\n", manual.getFullPathName().toRawUTF8());
        ++failures;
    }
    return failures == 0 ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: br_genimages <gui folder>\n"
                             "  writes the editor's pictures into the folder and the manual next to it\n");
        // Exit code 2 stands for wrong usage and is distinct from the 1 that Run returns for files
        // that could not be written.
        return 2;
    }
    // Declared before the drawing starts and destroyed after Run has returned, so JUCE is
    // initialised for as long as fonts and images are in use.
    const juce::ScopedJuceInitialiser_GUI juceRuntime; // fonts and caches, released at the end
    // A relative argument is resolved against the current directory, while an absolute path is
    // taken as it is.
    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(argv[1]));
    return Run(folder);
}
