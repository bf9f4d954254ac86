#include "drivers/vrml/oxVrmlMeshDriver.h"

#include "platform/wm4/Wm4Vector3.h"
#include "scenegraph/camera/oxCamera.h"
#include "system/oxStringUtils.h"
#include "system/oxVariant.h"

#include <locale.h>
#include <stdlib.h>

namespace ox {

namespace {

std::string vectorText(const Wm4::Vector3<float>& v)
{
    return oxStringUtils::fromFloat(v[0], 6) + ";" + oxStringUtils::fromFloat(v[1], 6) + ";" +
           oxStringUtils::fromFloat(v[2], 6);
}

// Pieces at ";" as a line reader splits: empty pieces count, a final ";" adds none.
std::vector<std::string> pieces(const std::string& text)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find(';', start);
        if (end == std::string::npos) {
            out.push_back(text.substr(start));
            break;
        }
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// Numbers in the "C" locale whatever the process's locale: "0.5" stays a
// half under a locale whose decimal mark is a comma. Unreadable text is 0.
// The string utilities hold the locale once the system library is started;
// a caller that did not start it still must not read "0.5" as 0.
float toFloat(const std::string& text)
{
    const auto* holder = oxStringUtils::GetCLocale();
    static const locale_t ownCLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    const locale_t cLocale = holder && holder->handle ? holder->handle : ownCLocale;
    return float(cLocale ? strtod_l(text.c_str(), nullptr, cLocale) : strtod(text.c_str(), nullptr));
}

} // namespace

void oxVrmlMeshDriver::CameraToDriverOptions(const oxCamera* camera, oxVariantMapImpl& options)
{
    if (!camera)
        return;
    options["camera.position"] = vectorText(camera->GetLocation());
    options["camera.direction"] = vectorText(camera->GetDVector());
    options["camera.up"] = vectorText(camera->GetUVector());
    options["camera.right"] = vectorText(camera->GetRVector());
}

oxPointer<oxCamera> oxVrmlMeshDriver::DriverOptionsToCamera(const oxVariantMapImpl& options)
{
    Wm4::Vector3<float> direction(0.0f, 0.0f, -1.0f), up(0.0f, 1.0f, 0.0f), right(1.0f, 0.0f, 0.0f);
    oxPointer<oxCamera> camera;
    for (const auto& [entryKey, value] : options) {
        std::string key = entryKey;
        oxStringUtils::toLower(key);
        Wm4::Vector3<float>* target = nullptr;
        const bool position = key == "camera.position";
        if (key == "camera.direction")
            target = &direction;
        else if (key == "camera.up")
            target = &up;
        else if (key == "camera.right")
            target = &right;
        else if (!position)
            continue;
        std::string text = value.toString();
        oxStringUtils::toLower(text);
        const std::vector<std::string> parts = pieces(text);
        if (parts.size() != 3)
            continue;
        if (!camera)
            camera = new oxCamera;
        const Wm4::Vector3<float> v(toFloat(parts[0]), toFloat(parts[1]), toFloat(parts[2]));
        if (position)
            camera->SetLocation(v);
        else
            *target = v;
    }
    if (camera)
        camera->SetAxes(direction, up, right);
    return camera;
}

} // namespace ox
