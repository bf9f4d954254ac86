/*
 * Computes on the CPU the picture a scene of boxes and lights gives, and measures how far another
 * image is from it. For each pixel, referenceFrame casts a ray with referenceSurfaceAt, takes the
 * starting colour from referenceAmbient or the background, and adds referenceLight for the lights
 * in turn. The fading helpers at the top serve referenceLight alone. Sums stay in float and are
 * clamped only when a pixel is stored. compareFrames knows nothing of the scene and works on two
 * finished byte buffers.
 */
#include "integration/testsupport/oxTestDeferredReference.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace ox::test {

using Vec3 = Wm4::Vector3<float>;

namespace {

float clamp01(float value)
{
    return std::min(std::max(value, 0.0f), 1.0f);
}

// The shaders' guarded normalisation: the background's zero vector has no
// direction.
Vec3 safeNormalize(const Vec3& v)
{
    const float lengthSquared = v.Dot(v);
    // The length is tested before dividing, so a zero vector gives +Z instead of infinities.
    // Background pixels depend on this, as their position equals the eye.
    return lengthSquared > 0.0f ? v * (1.0f / std::sqrt(lengthSquared)) : Vec3(0.0f, 0.0f, 1.0f);
}

Vec3 multiply(const Vec3& a, const Vec3& b)
{
    return Vec3(a[0] * b[0], a[1] * b[1], a[2] * b[2]);
}

float linearFarAttenuation(float distance, float start, float end)
{
    // Equal bounds would divide by zero, so the fade becomes a step at start.
    if (end == start)
        return distance <= start ? 1.0f : 0.0f;
    // With start 10 and end 30, distance 15 gives 1 - 5/20 = 0.75. The clamp holds nearer points
    // at 1 and farther ones at 0.
    return clamp01(1.0f - (distance - start) / (end - start));
}

float spotAttenuation(const oxRefLight& light, float distance, float spot)
{
    float attenuation = 1.0f;
    if (light.farAttenuation) {
        // Magnitudes are taken here, while the point and directional fades use their bounds as
        // given.
        const float start = std::fabs(light.farStart);
        const float end = std::fabs(light.farEnd);
        // Equal bounds darken the spot at every distance, unlike the step in linearFarAttenuation.
        attenuation = end == start ? 0.0f : clamp01(1.0f - (distance - start) / (end - start));
    }
    // The angle off the axis is doubled because hotSpot is a full angle. The clamp keeps acos from
    // returning NaN when rounding pushes the cosine past 1.
    const float aperture = std::acos(std::min(std::max(spot, -1.0f), 1.0f)) * 2.0f;
    // With hotSpot 0.5, fallOff 2 and an aperture of 0.6 the factor is 1 - 0.1 * 2 = 0.8.
    if (aperture > light.hotSpot)
        attenuation *= std::max(1.0f - (aperture - light.hotSpot) * light.fallOff, 0.0f);
    return attenuation;
}

// A directional light shines along its direction everywhere, whatever its
// hot spot and fall-off; with far attenuation it fades along its direction
// from the far start to the far end.
float directionalAttenuation(const oxRefLight& light, const Vec3& position)
{
    // Signed depth along the beam: sideways offset does not count, and a point behind the light
    // gives a negative value.
    const float along = light.direction.Dot(position - light.position);
    if (!light.farAttenuation || along <= light.farStart)
        return 1.0f;
    // Only points past the start get here. With start 5, end 25 and along 10 the result is 1 -
    // 5/20 = 0.75.
    return light.farEnd == light.farStart ? 0.0f
                                          : clamp01(1.0f - (along - light.farStart) / (light.farEnd - light.farStart));
}

} // namespace

// Works out how much light arrives, then shades it by the chosen model. The normal and the light's
// direction are used as given, so they must already be unit length; a zero normal makes every
// cosine with it 0.
Vec3 referenceLight(const oxRefLight& light, const oxRefSurface& surface, const Vec3& eye, oxRefModel model)
{
    const Vec3 toLight = light.position - surface.position;
    const Vec3 lightVec =
        light.type == oxRefLightType::Directional ? light.direction * -1.0f : safeNormalize(toLight);
    float attenuation = 1.0f;
    switch (light.type) {
    case oxRefLightType::Spot: {
        const float spot = (lightVec * -1.0f).Dot(light.direction);
        // The comparison is strict, so a surface exactly on the cut-off gets no light.
        if (spot > light.cosCutoff) {
            attenuation = spotAttenuation(light, toLight.Length(), spot);
            // A cut-off below 0 lets negative cosines in; the small floor keeps the base of pow
            // positive for them.
            attenuation *= std::pow(std::max(spot, 0.000001f), light.exponentInv);
        } else {
            attenuation = 0.0f;
        }
        break;
    }
    case oxRefLightType::Point:
        attenuation =
            light.farAttenuation ? linearFarAttenuation(toLight.Length(), light.farStart, light.farEnd) : 1.0f;
        break;
    case oxRefLightType::Directional: attenuation = directionalAttenuation(light, surface.position); break;
    }
    if (attenuation == 0.0f)
        return Vec3(0.0f, 0.0f, 0.0f);
    const float visibility = attenuation * light.intensity;
    const Vec3& n = surface.normal;

    if (model == oxRefModel::Phong) {
        // Surface colour and specularUsed play no part in this model. With diffuseUsed false the
        // factor is 1 whatever the normal, so such a light also brightens background pixels.
        const float diffuse = light.diffuseUsed ? std::max(lightVec.Dot(n), 0.0f) : 1.0f;
        return light.colour * (visibility * diffuse);
    }

    const Vec3 v = safeNormalize(eye - surface.position);
    const Vec3 h = safeNormalize(lightVec + v);
    const float hv = h.Dot(v);
    const float nh = clamp01(n.Dot(h));
    const float nl = clamp01(lightVec.Dot(n));
    const float nv = clamp01(n.Dot(v));
    // Rounding can lift hv slightly above 1; the lower clamp keeps the base from going negative.
    const float schlick = std::pow(std::min(std::max(1.0f - hv, 0.0f), 2.0f), 5.0f);
    // Reflectance at grazing angles is fifty times the mean specular, capped at 1: 0.01 in each
    // channel gives about 0.5, and black specular gives none.
    const float grazing =
        std::min(std::max(50.0f * (surface.specular[0] + surface.specular[1] + surface.specular[2]) * 0.33333f, 0.0f),
                 1.0f);
    const Vec3 fresnel = surface.specular + (Vec3(grazing, grazing, grazing) - surface.specular) * schlick;
    // Shininess acts exponentially: 0 gives an exponent of 2, and 100 gives 2^11 = 2048.
    const float gloss = std::exp2(surface.shininess * 0.1f + 1.0f);
    const float distribution = (gloss + 2.0f) / 8.0f * std::pow(nh, gloss);
    const float pi = 3.1415926535f;
    const float alpha = 1.0f / std::sqrt(pi / 4.0f * gloss + pi / 2.0f);
    // alpha is above 0, so neither factor vanishes when nl or nv is 0. For gloss 2, alpha is
    // 1/sqrt(pi), about 0.56.
    const float visibilityTerm = 1.0f / ((nl * (1.0f - alpha) + alpha) * (nv * (1.0f - alpha) + alpha));
    const Vec3 specularTerm = fresnel * (nl * distribution * visibilityTerm);
    // What is reflected specularly is taken from the diffuse part: specular 0.2 in each channel
    // leaves about 0.8.
    const float energy = 1.0f - (surface.specular[0] + surface.specular[1] + surface.specular[2]) * 0.33333f;
    Vec3 colour(0.0f, 0.0f, 0.0f);
    if (light.diffuseUsed)
        colour += multiply(light.colour, surface.colour) * (nl * energy);
    if (light.specularUsed)
        colour += specularTerm;
    return colour * visibility;
}

Vec3 referenceAmbient(const oxRefSurface& surface, const Vec3& eye, const Vec3& ambient, const Vec3& environment)
{
    const Vec3& n = surface.normal;
    const float gloss = surface.shininess * 0.01f;
    const Vec3 v = safeNormalize(eye - surface.position);
    const float schlick = std::pow(1.0f - clamp01(n.Dot(v)), 5.0f);
    const Vec3& s = surface.specular;
    // Grazing reflectance rises to the gloss but never drops below the head-on value: shininess 50
    // with specular 0.04 heads for 0.5.
    const Vec3 raised(std::max(gloss, s[0]), std::max(gloss, s[1]), std::max(gloss, s[2]));
    const Vec3 specular = s + (raised - s) * schlick;
    const Vec3 cube = multiply(specular, environment);
    // Self-illumination blends from the lit result to the plain surface colour, which stands alone
    // at 1.
    return surface.colour * surface.selfIllumination +
           (multiply(ambient, surface.colour) + cube) * (1.0f - surface.selfIllumination);
}

// Writes surface only on a hit; referenceFrame relies on a miss leaving the default zero normal in
// place.
bool referenceSurfaceAt(const oxRefScene& scene, int x, int y, int width, int height, oxRefSurface& surface)
{
    const oxRefCamera& c = scene.camera;
    // Half a pixel is added to sample the centre: with bounds -1 and 1 and width 4, x = 0 gives -1
    // + 0.125 * 2 = -0.75.
    const float r = c.rMin + (float(x) + 0.5f) / float(width) * (c.rMax - c.rMin);
    const float u = c.uMin + (float(y) + 0.5f) / float(height) * (c.uMax - c.uMin);
    const Vec3 ray = c.d * c.dMin + c.r * r + c.u * u;

    float nearest = 0.0f;
    const oxRefBox* hitBox = nullptr;
    int hitAxis = 0;
    for (const oxRefBox& box : scene.boxes) {
        // The ray is inside the box between its latest entry and its earliest exit over the three
        // axes. The axis of the latest entry tells which face was hit.
        float tNear = -1e30f, tFar = 1e30f;
        int axis = -1;
        bool missed = false;
        for (int i = 0; i < 3 && !missed; ++i) {
            // A ray parallel to these two faces cannot be divided by; it misses if the eye lies
            // outside them, and otherwise this axis sets no limit.
            if (ray[i] == 0.0f) {
                missed = c.eye[i] < box.minimum[i] || c.eye[i] > box.maximum[i];
                continue;
            }
            float t1 = (box.minimum[i] - c.eye[i]) / ray[i];
            float t2 = (box.maximum[i] - c.eye[i]) / ray[i];
            if (t1 > t2)
                std::swap(t1, t2);
            if (t1 > tNear) {
                tNear = t1;
                axis = i;
            }
            tFar = std::min(tFar, t2);
        }
        // Equal tNear and tFar are accepted, or a box with one zero extent could not be hit. The
        // last test drops boxes behind the eye or around it.
        if (missed || axis < 0 || tNear > tFar || tNear <= 0.0f)
            continue;
        // The ray is scaled so that t is the depth along D in near-plane units.
        const float depth = tNear * c.dMin;
        if (depth < c.dMin || depth > c.dMax)
            continue;
        // At equal distance the box listed first wins.
        if (!hitBox || tNear < nearest) {
            nearest = tNear;
            hitBox = &box;
            hitAxis = axis;
        }
    }
    if (!hitBox)
        return false;
    surface.position = c.eye + ray * nearest;
    surface.normal = Vec3(0.0f, 0.0f, 0.0f);
    // The face the ray enters through faces the ray's origin.
    surface.normal[hitAxis] = ray[hitAxis] > 0.0f ? -1.0f : 1.0f;
    surface.colour = hitBox->material.colour;
    surface.specular = hitBox->material.specular;
    surface.shininess = hitBox->material.shininess;
    surface.selfIllumination = hitBox->material.selfIllumination;
    return true;
}

std::vector<uint8_t> referenceFrame(const oxRefScene& scene, int width, int height)
{
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    const Vec3& eye = scene.camera.eye;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            oxRefSurface surface;
            Vec3 colour;
            float alpha = 1.0f;
            const bool hit = referenceSurfaceAt(scene, x, y, width, height, surface);
            if (hit) {
                colour = referenceAmbient(surface, eye, scene.ambient, scene.environment);
            } else {
                // The background's reconstructed position is the eye (view-space
                // zero) and its normal is cleared.
                surface.position = eye;
                surface.colour = scene.background;
                colour = scene.background;
                alpha = scene.backgroundAlpha;
            }
            for (const oxRefLight& light : scene.lights) {
                if (!hit && light.type == oxRefLightType::Point)
                    continue; // discarded where nothing was drawn
                colour += referenceLight(light, surface, eye, scene.model);
            }
            uint8_t* out = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
            for (int i = 0; i < 3; ++i)
                out[i] = uint8_t(std::lround(clamp01(colour[i]) * 255.0f));
            out[3] = uint8_t(std::lround(clamp01(alpha) * 255.0f));
        }
    return pixels;
}

oxRefComparison compareFrames(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected, int width,
                              int height, int tolerance, bool alpha)
{
    oxRefComparison result;
    const size_t count = size_t(width) * size_t(height);
    // On a size mismatch worst keeps its default 0, so callers must look at matching or the
    // report.
    if (actual.size() != count * 4 || expected.size() != count * 4) {
        result.report = "sizes differ: " + std::to_string(actual.size()) + " and " + std::to_string(expected.size()) +
                        " bytes for " + std::to_string(width) + "x" + std::to_string(height);
        return result;
    }
    size_t matching = 0;
    int shown = 0;
    std::ostringstream report;
    for (size_t i = 0; i < count; ++i) {
        int difference = 0;
        for (int c = 0; c < (alpha ? 4 : 3); ++c)
            difference = std::max(difference, std::abs(int(actual[i * 4 + c]) - int(expected[i * 4 + c])));
        // Taken before the tolerance test, so it also reflects pixels that count as matching.
        result.worst = std::max(result.worst, difference);
        if (difference <= tolerance) {
            ++matching;
            continue;
        }
        // Only the first 12 failing pixels in buffer order are described, with all four channels
        // even when alpha was not compared.
        if (shown++ < 12) {
            report << int(i % size_t(width)) << "," << int(i / size_t(width)) << ": got";
            for (int c = 0; c < 4; ++c)
                report << " " << int(actual[i * 4 + c]);
            report << ", expected";
            for (int c = 0; c < 4; ++c)
                report << " " << int(expected[i * 4 + c]);
            report << "\n";
        }
    }
    result.matching = double(matching) / double(count);
    result.report = report.str();
    return result;
}

} // namespace ox::test
