/*
 * Builds the end-to-end scene and describes it a second time for the CPU reference. load() writes
 * the OBJ and MTL text, reads it back through the mesh manager, then adds the camera and three
 * lights and updates the scene graph. reference() takes the sizes and materials from the same
 * geometry, the lights from the pointers load() kept, and the camera from its caller. A change to
 * a light in load() therefore reaches both sides through referenceLightOf().
 */
#include "integration/testsupport/oxTestBoxOnPlane.h"

#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/camera/oxCameraNode.h"
#include "scenegraph/core/oxCatalog.h"
#include "scenegraph/core/oxObject.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/io/oxErrorMessage.h"
#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/io/oxMeshManager.h"
#include "scenegraph/lights/oxLight.h"
#include "scenegraph/lights/oxLightNode.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/nodes/oxSpatial.h"

#include <cmath>
#include <fstream>

namespace ox::test {

using Vec3 = Wm4::Vector3<float>;

namespace {

bool writeText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    return bool(out);
}

Vec3 unit(const Vec3& v)
{
    // Normalize() works in place, so a copy is scaled and the argument stays as it was.
    Vec3 u = v;
    u.Normalize();
    return u;
}

// Creates a lit light with diffuse and specular on and hangs it into the scene under a node of its
// own. The returned bare pointer lets load() set attenuation and cone afterwards and reference()
// read the light later; the caller does not delete it.
oxLight* addLight(oxScene& scene, oxLight::LightType type, const Vec3& position, const Vec3& direction,
                  const Wm4::ColorRGB& colour, float intensity)
{
    auto* light = new oxLight(type);
    light->setPosition(position);
    light->setDirection(direction);
    light->setDiffuse(colour);
    light->setIntensity(intensity);
    light->setOn(true);
    light->setDiffuseUsed(true);
    light->setSpecularUsed(true);
    scene.attachChild(new oxLightNode(light));
    return light;
}

} // namespace

bool oxTestBoxOnPlaneScene::load(const std::string& folder, std::string& error)
{
    const std::string objPath = folder + "/boxonplane.obj";
    if (!writeText(objPath, geometry.objText()) || !writeText(folder + "/boxonplane.mtl", geometry.mtlText())) {
        error = "cannot write the OBJ files into " + folder;
        return false;
    }
    // Tested before edit() is called below, so that a scene graph that was not started ends in an
    // error message.
    if (!oxIoManager::msInstance) {
        error = "no I/O manager: the scene graph is not started";
        return false;
    }
    oxPointer<oxObject> model;
    oxCatalog<oxImage> images("images");
    std::vector<oxErrorMessage> messages;
    // The order of the tests matters: the model is looked at only after loading succeeded and the
    // pointer is set. The type test is what permits the static_cast to oxSpatial further down. On
    // failure the scene, camera and light members keep their earlier values.
    if (!oxIoManager::edit().editMeshManager().loadMesh(model, objPath, nullptr, oxVariantMapImpl(), &images,
                                                      &messages) ||
        !model || !model->IsDerived(oxSpatial::TYPE)) {
        error = "the OBJ file does not load through the mesh manager (" + std::to_string(messages.size()) +
                " messages)";
        return false;
    }

    scene = new oxScene;
    scene->setAmbiant(Wm4::ColorRGB(ambient[0], ambient[1], ambient[2]));
    scene->attachChild(static_cast<oxSpatial*>(model.get()));

    const Vec3 eye(3.0f, 5.0f, 10.0f);
    const Vec3 d = unit(Vec3(0.0f, 0.5f, 0.0f) - eye);
    // Takes from the y axis its part along d, which leaves an up vector perpendicular to the view.
    // Here d is about (-0.26, -0.40, -0.88), so the difference is about (-0.10, 0.84, -0.35)
    // before it is normalised. A view straight up or down would leave nothing to normalise.
    const Vec3 u = unit(Vec3(0.0f, 1.0f, 0.0f) - d * d[1]);
    auto* camera = new oxCamera;
    // Right is d cross u: looking along -z with y up gives +x.
    camera->SetFrame(eye, d, u, d.Cross(u));
    camera->SetFrustum(45.0f, 1.0f, 1.0f, 60.0f);
    camera->updateMatrices();
    cameraNode = new oxCameraNode(camera);
    scene->attachChild(cameraNode.get());

    pointLight = addLight(*scene, oxLight::LT_POINT, Vec3(-3.0f, 3.0f, 2.5f), Vec3(0.0f, -1.0f, 0.0f),
                          Wm4::ColorRGB(1.0f, 0.85f, 0.7f), 1.2f);
    pointLight->setFarOn(1.0f);
    pointLight->setFarAttenuationStart(1.5f);
    pointLight->setFarAttenuationEnd(8.0f);

    directionalLight = addLight(*scene, oxLight::LT_DIRECTIONAL, Vec3(4.0f, 10.0f, 6.0f),
                                Vec3(-4.0f, -10.0f, -6.0f), Wm4::ColorRGB(0.35f, 0.35f, 0.45f), 1.0f);
    // Hot spot and fall-off narrower than the floor: they size the light's
    // shadow camera, not its light, which reaches the whole floor.
    directionalLight->setHotSpot(5.0f);
    directionalLight->setFalloff(9.0f);

    spotLight = addLight(*scene, oxLight::LT_SPOT, Vec3(2.5f, 6.0f, 1.0f), Vec3(-1.5f, -6.0f, -0.5f),
                         Wm4::ColorRGB(0.6f, 0.7f, 1.0f), 1.0f);
    spotLight->setAngle(0.45f);
    spotLight->setHotSpot(30.0f);
    spotLight->setFalloff(60.0f);
    spotLight->setExponent(2.0f);

    // Runs after the model, camera and lights are attached, so that the update covers all of them.
    scene->UpdateGS(true);
    return true;
}

oxRefLight referenceLightOf(const oxLight& light)
{
    constexpr float kDegree = 3.14159265358979f / 180.0f;
    oxRefLight out;
    switch (light.getType()) {
    case oxLight::LT_DIRECTIONAL: out.type = oxRefLightType::Directional; break;
    case oxLight::LT_SPOT: out.type = oxRefLightType::Spot; break;
    // Any type other than directional and spot is treated as a point light.
    default: out.type = oxRefLightType::Point; break;
    }
    out.position = light.getPosition();
    // load() passes directions of any length, such as (-1.5, -6, -0.5) for the spot light, so they
    // are brought to length 1 here.
    out.direction = unit(light.getDVector());
    const Wm4::ColorRGB& colour = light.getDiffuse();
    out.colour = Vec3(colour[0], colour[1], colour[2]);
    out.intensity = light.getIntensity();
    out.farAttenuation = light.getFarOn() != 0.0f;
    out.farStart = light.getFarAttenuationStart();
    out.farEnd = light.getFarAttenuationEnd();
    // The light's full angles are in degrees; the shader takes the hot spot
    // in radians and fades by a factor per radian past it, reaching 0 at the
    // fall-off angle. A fall-off not beyond the hot spot does not fade.
    const float band = (light.getFalloff() - light.getHotSpot()) * kDegree;
    out.hotSpot = light.getHotSpot() * kDegree;
    // For the spot light, 30 and 60 degrees give a band of about 0.524 radians and a factor of
    // about 1.91; 0.524 past the hot spot the fade has reached 1.91 * 0.524 = 1, the full amount.
    out.fallOff = band > 0.0f ? 1.0f / band : 0.0f;
    out.cosCutoff = light.getCosAngle();
    // The reciprocal is passed on, 0.5 for the spot light's exponent of 2; an exponent of 0 or
    // less gives 0 instead of a division by zero.
    out.exponentInv = light.getExponent() > 0.0f ? 1.0f / light.getExponent() : 0.0f;
    out.diffuseUsed = light.getDiffuseUsed();
    out.specularUsed = light.getSpecularUsed();
    return out;
}

oxRefScene oxTestBoxOnPlaneScene::reference(const oxCamera& camera) const
{
    oxRefScene out;
    out.camera.eye = camera.GetLocation();
    out.camera.d = camera.GetDVector();
    out.camera.u = camera.GetUVector();
    out.camera.r = camera.GetRVector();
    camera.GetFrustum(out.camera.rMin, out.camera.rMax, out.camera.uMin, out.camera.uMax, out.camera.dMin,
                      out.camera.dMax);
    // Floor first, then box: the two shininess lines below rely on this order. They change the
    // copies in out, not the geometry.
    out.boxes = {geometry.floor, geometry.box};
    out.boxes[0].material.shininess = geometry.floorNs;
    out.boxes[1].material.shininess = geometry.boxNs;
    // The pointers are null until load() has set them; such lights are left out, so the reference
    // then has no lights.
    for (const oxLight* light : {pointLight, directionalLight, spotLight})
        if (light)
            out.lights.push_back(referenceLightOf(*light));
    out.model = oxRefModel::BRDF;
    out.ambient = ambient;
    return out;
}

} // namespace ox::test
