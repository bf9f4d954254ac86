#pragma once

#include "scenegraph/lights/oxDisplayTone.h"

namespace kyd {

// The renderer's own lights, and the display tone's exposure each set of
// them takes. The tone's exposure is made for the OpenGL engine's view
// lights; the software engine's view lights and the thumbnails' give a white
// face turned to the camera less light, and take the exposure in that
// ratio, so that a white part shows alike in either view and in a
// thumbnail.

struct DefaultLightPlacement {
    float position[3];
    float direction[3];
};

// Written in a camera space that looks along -Z with X to the right.
inline constexpr DefaultLightPlacement kDefaultLightPlacements[] = {
    {{3274.0f, 210.0f, -4433.0f}, {-0.588f, -0.537f, 0.604f}},
    {{2725.0f, 210.0f, 1746.0f}, {-0.939f, -0.0f, -0.342f}},
    {{-4788.0f, 210.0f, 1746.0f}, {0.614f, -0.078f, -0.786f}},
};
// The view scene's colour. It is no ambient light: an ambient share as
// strong lifts every face by the same amount and leaves a light part's
// shading only a third of the levels it has to show.
inline constexpr float kViewSceneColour[3] = {0.5f, 0.5f, 0.55f};
// The software engine dims the three and adds an ambient light of its own.
inline constexpr float kSoftwareViewLightIntensity = 0.8f;
inline constexpr float kSoftwareViewAmbient = 0.35f;
// The thumbnails' two point lights, one up, left and in front of the model,
// the other opposite, and their ambient (the thumbnail scene's, or the
// software engine's ambient light).
inline constexpr float kThumbnailLightDiffuse = 0.8f;
inline constexpr float kThumbnailAmbient = 0.3f;

// The light the default view lights of full strength give a face turned to
// the camera: the sum of their cosines to it.
constexpr float defaultLightsOnAFaceToTheCamera()
{
    float sum = 0.0f;
    for (const DefaultLightPlacement& placement : kDefaultLightPlacements)
        sum += -placement.direction[2] > 0.0f ? -placement.direction[2] : 0.0f;
    return sum;
}

// What a white face turned to the camera gets, red channel, under each set.
inline constexpr float kOpenGLViewWhite = defaultLightsOnAFaceToTheCamera();
inline constexpr float kSoftwareViewWhite =
    kSoftwareViewAmbient + kSoftwareViewLightIntensity * defaultLightsOnAFaceToTheCamera();
// The front light lies along (up - right - direction): 1 / sqrt(3) of it
// reaches a face turned to the camera; the other none.
inline constexpr float kThumbnailWhite = kThumbnailAmbient + kThumbnailLightDiffuse * 0.57735027f;

// The display tone's exposure for lights that give a white face turned to
// the camera the level `white`.
constexpr float exposureForLightsGiving(float white)
{
    return white > 0.0f ? ox::kDisplayToneExposure * kOpenGLViewWhite / white : ox::kDisplayToneExposure;
}

inline constexpr float kSoftwareViewExposure = exposureForLightsGiving(kSoftwareViewWhite);
inline constexpr float kThumbnailExposure = exposureForLightsGiving(kThumbnailWhite);

} // namespace kyd
