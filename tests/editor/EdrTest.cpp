// The energy-decay relief: camera, projection, band polygons and the paint.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>

#include "editor/EdrComp.h"
#include "plugin/OvFileLocations.h"
#include "tests/common/TestHome.h"
#include "tests/editor/EditorTestUtil.h"
#include "tests/plugin/PluginTestUtil.h"

namespace
{
} // namespace

TEST(Edr3DView, CreateAndScreenMapping)
{
    Edr3DView* v = Edr3DView::create();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->distance, 1024.0f);
    EXPECT_EQ(v->lens, 256.0f);
    EXPECT_EQ(v->offset, 1024.0f);
    EXPECT_EQ(v->sx, 128.0f);
    EXPECT_EQ(v->oy, 128.0f);
    EXPECT_NEAR(v->eye[0], 2048.0f / std::sqrt(3.0f), 0.01f);
    // The origin lies on the line of sight: the screen centre.
    float x, y, depth;
    v->projectPointTo(0, 0, 0, &x, &y, &depth);
    EXPECT_NEAR(x, 128.0f, 1e-3f);
    EXPECT_NEAR(y, 128.0f, 1e-3f);
    EXPECT_NEAR(depth, 2048.0f, 0.05f);
    v->setScreenSize(200.0f);
    EXPECT_EQ(v->sx, 100.0f);
    EXPECT_EQ(v->ox, 100.0f);
    EXPECT_EQ(v->sy, 100.0f);
    EXPECT_EQ(v->oy, 100.0f);
    Edr3DView::destroy(v);
    Edr3DView::destroy(nullptr);

    const float d[3] = { 3.0f, 4.0f, 12.0f };
    EXPECT_FLOAT_EQ(Edr3DView::vectorLength(d), 13.0f);
}

TEST(Edr3DView, CameraStraightDownHasNoTurn)
{
    // An eye on the vertical axis: the turn is skipped (no division by zero).
    Edr3DView* v = Edr3DView::create();
    ASSERT_NE(v, nullptr);
    const float up[3] = { 0.0f, 0.0f, 1.0f };
    v->setCamera(up, 100.0f, 100.0f, 0.0f);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            ASSERT_TRUE(std::isfinite(v->M[r][c]));
    EXPECT_EQ(v->R1[0][0], 1.0f);
    float x, y;
    v->projectPoint(0, 0, 0, &x, &y);
    EXPECT_NEAR(x, v->ox, 1e-3f);
    EXPECT_NEAR(y, v->oy, 1e-3f);
    Edr3DView::destroy(v);
}

TEST(EdrComp, ProjectionOfTheDisplayCorners)
{
    juce::ScopedJuceInitialiser_GUI gui;
    EdrComp comp(nullptr);
    const Edr3DView* v = comp.getView();
    ASSERT_NE(v, nullptr);
    EXPECT_NEAR(v->eye[0], 1435.3f, 0.1f);
    EXPECT_NEAR(v->eye[1], 1435.3f, 0.1f);
    EXPECT_NEAR(v->eye[2], 287.1f, 0.1f);
    EXPECT_FLOAT_EQ(v->Q[0][0], 20.0f);

    struct Case
    {
        float time, height, band; // view coordinates, given in the order time, height, band
        float x, y;
    };
    const Case cases[] = {
        { 0, 0, 0, 100.0f, 114.0f },  // origin
        { 0, 80, 0, 100.0f, 15.0f },  // top corner of the walls
        { 175, 0, 0, 264.0f, 137.0f }, // 5 s on the floor at band 0
        { 0, 0, 78, 29.0f, 124.0f },  // 20 kHz on the floor at time 0
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.time << "," << c.height << "," << c.band);
        const juce::Point<float> s = comp.projectPoint(c.time, c.height, c.band);
        EXPECT_NEAR(s.x, c.x, 1.0f);
        EXPECT_NEAR(s.y, c.y, 1.0f);
    }
    const Edr3DPoint o = EdrComp::toViewOrder(1.0f, 2.0f, 3.0f);
    EXPECT_EQ(o.x, 3.0f);
    EXPECT_EQ(o.y, 1.0f);
    EXPECT_EQ(o.z, 2.0f);
}

TEST(EdrComp, UsesTheModelsParameters)
{
    for (int i = 0; i < kBr6ParamCount; ++i)
        EXPECT_EQ(EdrComp::usesParam(i), i >= 3 && i <= 15) << i;
    EXPECT_TRUE(EdrComp::usesParam(kBr6EDampLoFreq));
    EXPECT_TRUE(EdrComp::usesParam(kBr6LateAlg));
}

TEST(EdrComp, BandPolygons)
{
    auto bands = [](std::initializer_list<std::pair<float, float>> values) {
        std::array<EdrComp::Band, 10> b;
        for (auto& x : b)
            x = { -40.0f, 1.0f };
        int k = 0;
        for (const auto& v : values)
            b[(size_t)k++] = { v.first, v.second };
        return b;
    };
    Edr3DPoint pts[5];

    // Nothing above -30 dB: no polygon at all.
    auto none = bands({ { -30.0f, 2.0f } });
    EXPECT_EQ(EdrComp::surfacePolygon(none.data(), 0, pts), 0);

    // 0 dB for 2 s: height 3, floor time 2; the next band invisible closes a triangle
    // at the zero crossing between the two bands.
    auto one = bands({ { 0.0f, 2.0f } });
    ASSERT_EQ(EdrComp::surfacePolygon(one.data(), 0, pts), 3);
    EXPECT_FLOAT_EQ(pts[0].y, 3.0f);
    EXPECT_FLOAT_EQ(pts[1].x, 2.0f);
    EXPECT_FLOAT_EQ(pts[1].y, 0.0f);
    EXPECT_NEAR(pts[2].z, 0.3f * 3.0f / 4.0f, 1e-6f);
    EXPECT_EQ(EdrComp::surfacePolygon(one.data(), 1, pts), 0);

    // 0 dB for 6 s runs to 6 s: clipped at 5 s with height 0.5; with an
    // unclipped neighbour the floor edge turns at 5 s.
    auto mixed = bands({ { 0.0f, 6.0f }, { 0.0f, 2.0f }, { 0.0f, 2.0f } });
    ASSERT_EQ(EdrComp::surfacePolygon(mixed.data(), 0, pts), 5);
    EXPECT_FLOAT_EQ(pts[1].x, 5.0f);
    EXPECT_FLOAT_EQ(pts[1].y, 0.5f);
    EXPECT_FLOAT_EQ(pts[2].x, 5.0f);
    EXPECT_FLOAT_EQ(pts[2].y, 0.0f);
    EXPECT_NEAR(pts[2].z, 0.3f * (5.0f - 6.0f) / (2.0f - 6.0f), 1e-6f);
    EXPECT_FLOAT_EQ(pts[3].x, 2.0f);
    EXPECT_FLOAT_EQ(pts[4].y, 3.0f);
    EXPECT_FLOAT_EQ(pts[4].z, 0.3f);
    // Both unclipped: a quadrilateral.
    ASSERT_EQ(EdrComp::surfacePolygon(mixed.data(), 1, pts), 4);
    EXPECT_FLOAT_EQ(pts[2].x, 2.0f);
    EXPECT_FLOAT_EQ(pts[3].z, 0.6f);
    // Both clipped: a quadrilateral with its far edge at 5 s.
    auto longer = bands({ { 0.0f, 6.0f }, { 0.0f, 8.0f } });
    ASSERT_EQ(EdrComp::surfacePolygon(longer.data(), 0, pts), 4);
    EXPECT_FLOAT_EQ(pts[2].x, 5.0f);
    EXPECT_NEAR(pts[2].y, 3.0f * 3.0f / 8.0f, 1e-6f);
    // Pairs stop at the first band that does not show, even when later ones would.
    auto gap = bands({ { 0.0f, 2.0f }, { -35.0f, 2.0f }, { 0.0f, 2.0f } });
    EXPECT_EQ(EdrComp::surfacePolygon(gap.data(), 2, pts), 0);
}

TEST(EdrComp, PaintShowsOnlyTheVisibleBands)
{
    juce::ScopedJuceInitialiser_GUI gui;
    EdrComp comp(nullptr);
    comp.setSize(278, 153);
    for (int k = 0; k < 10; ++k)
        comp.setBand(k, -40.0f, 1.0f);
    // A point inside band 0's triangle (0 dB, 2 s), away from the grid lines.
    const juce::Point<float> inside = comp.projectPoint(0.6f * 35.0f, 1.2f * 20.0f, 0.0675f * 26.0f);
    const int ix = (int)inside.x, iy = (int)inside.y;

    juce::Image img = brtest::Snapshot(comp);
    juce::Colour c = img.getPixelAt(ix, iy);
    EXPECT_EQ(c.getAlpha(), 255);
    EXPECT_LT(c.getGreen(), 100); // black, or a grid line's dark blue
    // The bottom two rows stay transparent; the row above is black.
    EXPECT_EQ(img.getPixelAt(5, 152).getAlpha(), 0);
    EXPECT_EQ(img.getPixelAt(5, 151).getAlpha(), 0);
    EXPECT_EQ(img.getPixelAt(5, 150), juce::Colour(0xff000000));

    comp.setBand(0, 0.0f, 2.0f);
    img = brtest::Snapshot(comp);
    c = img.getPixelAt(ix, iy);
    // Row 0's colour (0, 198, 49) at 0.85 over black.
    EXPECT_LT(c.getRed(), 30);
    EXPECT_GE(c.getGreen(), 150);
    EXPECT_LE(c.getGreen(), 205);
    EXPECT_NEAR(c.getBlue(), 42, 16);
    // Nothing of the later pairs: a point at band position 1.5 stays dark.
    const juce::Point<float> beyond = comp.projectPoint(0.3f * 35.0f, 0.5f * 20.0f, 1.5f * 26.0f);
    EXPECT_LT(img.getPixelAt((int)beyond.x, (int)beyond.y).getGreen(), 100);
}

TEST(EdrComp, PaintReadsTheModel)
{
    juce::ScopedJuceInitialiser_GUI gui;
    auto p = brtest::MakeProcessor();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(brtest::Prepare(*p, 48000.0, 512));
    EdrComp comp(p.get());
    comp.setSize(278, 153);
    brtest::Snapshot(comp);
    const float before = comp.getBand(0).levelDb;
    EXPECT_TRUE(std::isfinite(before));
    EXPECT_NE(before, 0.0f);
    for (int k = 0; k < 10; ++k)
        EXPECT_GT(comp.getBand(k).decaySec, 0.0f) << k;
    // The low shelf's gain moves the lowest band.
    p->setParamValue(kBr6EDampLoGain, -24.0f);
    p->setParamValue(kBr6EDampMidGain, 0.0f);
    brtest::Snapshot(comp);
    EXPECT_LT(comp.getBand(0).levelDb, before - 3.0f);
}

TEST(EdrComp, FrequencyLabelSitsAboveTheTopCorner)
{
    juce::ScopedJuceInitialiser_GUI gui;
    auto litPixels = [](const juce::Image& img) {
        // Frame 16 ("20 Hz") at the projected top corner (100, 15) plus (-8, -13).
        int lit = 0;
        for (int y = 2; y < 10; ++y)
            for (int x = 92; x < 108; ++x)
                if (img.getPixelAt(x, y).getBrightness() > 0.3f)
                    ++lit;
        return lit;
    };
    SetCommonAppDataOverride(juce::File(brtest::TemporaryHome()).getChildFile("no-images"));
    EdrComp bare(nullptr);
    bare.setSize(278, 153);
    EXPECT_EQ(litPixels(brtest::Snapshot(bare)), 0);

    brtest::UseGeneratedImages();
    EdrComp comp(nullptr);
    comp.setSize(278, 153);
    EXPECT_GT(litPixels(brtest::Snapshot(comp)), 0);
}
