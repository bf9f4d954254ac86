#include "scenegraph/lights/oxDisplayTone.h"

#include <gtest/gtest.h>

namespace {

// The levels are worked out by hand from the curve (exposure 0.75, x = 0.75 v;
// up to the knee 0.9, x (0.75 + 0.25 x / 0.9); above it 0.9 + 0.1 u / (1 + u)
// with u = 1.25 (x - 0.9) / 0.1), so that a change to the curve or its
// numbers shows here, not only in the engines that copy them.
TEST(DisplayTone, LitLevelsReachTheScreenAtTheirWorkedOutLevels)
{
    struct Row {
        const char* name;
        float lit;
        float shown;
    };
    const Row rows[] = {
        {"no light", 0.0f, 0.0f},
        {"a dark paint under the default lights", 0.2f, 0.15f * (0.75f + 0.25f * 0.15f / 0.9f)},
        {"a mid grey face", 0.8f, 0.55f},
        {"full scale", 1.0f, 0.75f * (0.75f + 0.25f * 0.75f / 0.9f)},
        {"the knee", 1.2f, 0.9f},
        {"past the knee", 1.4f, 0.9f + 0.1f * 1.875f / 2.875f},
        {"a highlight", 4.0f, 0.9f + 0.1f * 26.25f / 27.25f},
        {"far past full scale", 1.0e6f, 0.9f + 0.1f * (12.5f * (0.75e6f - 0.9f)) / (1.0f + 12.5f * (0.75e6f - 0.9f))},
    };
    for (const Row& row : rows)
        EXPECT_NEAR(ox::displayTone(row.lit), row.shown, 1e-5f) << "case " << row.name;
}

// Every step of light shows, none reaches white, and the curve has no jump
// or kink at the knee, where its slope is the exposure's raised by the
// contrast.
TEST(DisplayTone, TheCurveRisesEverywhereStaysBelowWhiteAndJoinsSmoothlyAtTheKnee)
{
    float previous = -1.0f;
    for (float lit = 0.0f; lit < 40.0f; lit += 0.01f) {
        const float shown = ox::displayTone(lit);
        ASSERT_GT(shown, previous) << "lit " << lit;
        ASSERT_LT(shown, 1.0f) << "lit " << lit;
        previous = shown;
    }
    const float knee = ox::kDisplayToneKnee / ox::kDisplayToneExposure;
    const float step = 1e-3f;
    const float below = (ox::displayTone(knee) - ox::displayTone(knee - step)) / step;
    const float above = (ox::displayTone(knee + step) - ox::displayTone(knee)) / step;
    const float slope = ox::kDisplayToneExposure * (1.0f + ox::kDisplayToneContrast);
    EXPECT_NEAR(below, slope, 1e-2f);
    EXPECT_NEAR(above, slope, 1e-2f);
    EXPECT_NEAR(ox::displayToneFactor(0.0f), ox::kDisplayToneExposure * (1.0f - ox::kDisplayToneContrast), 1e-6f)
        << "black takes the slope near black";
}

// The three channels are scaled by the brightest one's factor, in any unit
// of full scale: an orange stays orange however bright.
TEST(DisplayTone, AColourIsScaledAsItsBrightestChannelAndKeepsItsHue)
{
    struct Row {
        const char* name;
        float lit[3];
        float factor;
    };
    const Row rows[] = {
        {"a mid orange", {1.0f, 0.5f, 0.12f}, 0.75f * (0.75f + 0.25f * 0.75f / 0.9f)},
        {"a bright orange", {2.0f, 1.0f, 0.24f}, (0.9f + 0.1f * 7.5f / 8.5f) / 2.0f},
        {"a bright blue", {0.1f, 0.2f, 3.8f}, (0.9f + 0.1f * 24.375f / 25.375f) / 3.8f},
    };
    for (const Row& row : rows) {
        float rgb[3] = {row.lit[0], row.lit[1], row.lit[2]};
        ox::applyDisplayTone(rgb[0], rgb[1], rgb[2]);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(rgb[c], row.lit[c] * row.factor, 1e-5f) << "case " << row.name << ", channel " << c;
        const float peak = std::max({row.lit[0], row.lit[1], row.lit[2]});
        EXPECT_NEAR(ox::displayToneFactor(peak * 255.0f, 255.0f), row.factor, 1e-5f)
            << "case " << row.name << ", in 8-bit units";
    }
}

} // namespace
