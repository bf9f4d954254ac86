#include "scenegraph/lights/oxDisplayTone.h"

#include <gtest/gtest.h>

namespace {

// The levels are worked out by hand from the curve (exposure 0.5, knee 0.9
// on the exposed level, 0.9 + 0.1 u / (1 + u) above it with
// u = (0.5 v - 0.9) / 0.1), so that a change to the curve or its numbers
// shows here, not only in the engines that copy them.
TEST(DisplayTone, LitLevelsReachTheScreenAtTheirWorkedOutLevels)
{
    struct Row {
        const char* name;
        float lit;
        float shown;
    };
    const Row rows[] = {
        {"no light", 0.0f, 0.0f},
        {"a dark paint under the default lights", 0.22f, 0.11f},
        {"full scale", 1.0f, 0.5f},
        {"a 0.8 grey face turned to the default lights", 1.28f, 0.64f},
        {"a white face turned to the default lights", 1.6f, 0.8f},
        {"the knee", 1.8f, 0.9f},
        {"past the knee", 2.0f, 0.95f},
        {"a highlight", 3.8f, 0.9f + 0.1f * 10.0f / 11.0f},
        {"far past full scale", 1.0e6f, 0.9f + 0.1f * (0.5e6f - 0.9f) / (0.5e6f - 0.8f)},
    };
    for (const Row& row : rows)
        EXPECT_NEAR(ox::displayTone(row.lit), row.shown, 1e-5f) << "case " << row.name;
}

// Every step of light shows, none reaches white, and the curve has no jump
// or kink at the knee.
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
    EXPECT_NEAR(below, ox::kDisplayToneExposure, 1e-2f);
    EXPECT_NEAR(above, ox::kDisplayToneExposure, 1e-2f);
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
        {"a mid orange", {1.0f, 0.5f, 0.12f}, 0.5f},
        {"a bright orange", {2.0f, 1.0f, 0.24f}, 0.95f / 2.0f},
        {"a bright blue", {0.1f, 0.2f, 3.8f}, (0.9f + 0.1f * 10.0f / 11.0f) / 3.8f},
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
