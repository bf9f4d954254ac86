/*
 * Runs the life of the kernel and its single model: start-up, loading, saving, unloading, and the
 * settings that meshing uses. All state sits in the shared Store, where one flag tells that the
 * kernel is initialized and another that a model is loaded. Loading, saving and the tessellation
 * settings need the first; saving, counting and asking for the main object need the second. New
 * settings drop existing meshes, so faces are meshed again on their next request.
 */
#include "platform/cadkernel/CT_KERNEL_IO.h"

#include "platform/cadkernel/detail/CadReaderCode.h"
#include "platform/cadkernel/detail/CadStore.h"

using cadkernel::Store;

CT_IO_ERROR CT_KERNEL_IO::InitializeKernel(double, double, const CT_STR&, const CT_STR& workFolder, int)
{
    Store& store = Store::Instance();
    store.initialized = true;
    store.workFolder = workFolder.str();
    return IO_OK;
}

CT_IO_ERROR CT_KERNEL_IO::ShutdownKernel()
{
    Store& store = Store::Instance();
    // A second shutdown in a row is refused, since the first one cleared the flag.
    if (!store.initialized)
        return IO_ERROR_NOT_INITIALIZED;
    store.clearModel();
    store.initialized = false;
    return IO_OK;
}

CT_IO_ERROR CT_KERNEL_IO::LoadFile(const CT_STR& path, CT_OBJECT_ID& mainObject, CT_FLAGS flags, int, const CT_STR&)
{
    Store& store = Store::Instance();
    if (!store.initialized)
        return IO_ERROR_NOT_INITIALIZED;
    // The previous model goes before the new file is read, so a failed load leaves no model at all
    // and not the old one.
    store.clearModel();
    // The unit is reset here as well, so that AskUnit cannot report the previous file's unit when
    // the new one sets none.
    store.unit = 0;
    store.hasUnit = false;
    // The reader fills objects before it knows the model is good: it is
    // marked loaded only on success.
    const CT_IO_ERROR error = cadkernel::ReadModel(store, path.str(), flags);
    if (error != IO_OK) {
        // Throws away whatever the reader had filled in before it failed.
        store.clearModel();
        return error;
    }
    store.loaded = true;
    mainObject = store.mainObject;
    return IO_OK;
}

CT_IO_ERROR CT_KERNEL_IO::UnloadModel()
{
    Store& store = Store::Instance();
    // Noted before the clear, because the result must tell whether there was a model to unload.
    // The clean-up runs either way, even when IO_ERROR_NO_MODEL is returned.
    const bool wasLoaded = store.loaded;
    store.clearModel();
    // The model's meshes are made by now: the view that shows them has no
    // use for the reader's code.
    cadkernel::releaseReaderCode();
    return wasLoaded ? IO_OK : IO_ERROR_NO_MODEL;
}

CT_IO_ERROR CT_KERNEL_IO::SaveFile(const CT_STR& path, const CT_STR& format, int)
{
    Store& store = Store::Instance();
    if (!store.initialized)
        return IO_ERROR_NOT_INITIALIZED;
    if (!store.loaded)
        return IO_ERROR_NO_MODEL;
    if (format.str() == "Ct")
        return cadkernel::WriteCt(store, path.str());
    if (format.str() == "Step") {
        // Writing Step needs the converted document, not just the store's objects; without one,
        // only "Ct" can be saved.
        if (store.converted.IsNull())
            return IO_ERROR_CONFIGURATION;
        return cadkernel::WriteStep(store, path.str());
    }
    return IO_ERROR_FORMAT;
}

CT_IO_ERROR CT_KERNEL_IO::AskMainObject(CT_OBJECT_ID& mainObject)
{
    Store& store = Store::Instance();
    if (!store.loaded)
        return IO_ERROR_NO_MODEL;
    mainObject = store.mainObject;
    return IO_OK;
}

CT_IO_ERROR CT_KERNEL_IO::AskUnit(double& unit)
{
    Store& store = Store::Instance();
    // The test is on hasUnit and not on the value, so a model that states no unit gives
    // IO_ERROR_NOT_FOUND and leaves the output alone.
    if (!store.hasUnit)
        return IO_ERROR_NOT_FOUND;
    unit = store.unit;
    return IO_OK;
}

CT_IO_ERROR CT_KERNEL_IO::AskNbObjectsType(unsigned& count, CT_OBJECT_TYPE type)
{
    Store& store = Store::Instance();
    if (!store.loaded)
        return IO_ERROR_NO_MODEL;
    count = 0;
    // An object counts once even if both conditions hold. Any type other than CT_COMPONENT_TYPE is
    // matched exactly.
    for (const cadkernel::Object& object : store.objects)
        if (object.type == type || (type == CT_COMPONENT_TYPE && cadkernel::IsComponentType(object.type)))
            ++count;
    return IO_OK;
}

CT_IO_ERROR CT_KERNEL_IO::AskTesselationParameters(double& sag, double& length, double& angle, double& sagRatio,
                                                   double& lengthRatio, double& angleRatio, CT_LOGICAL& highQuality,
                                                   CT_TESS_DATA_TYPE& normalType, CT_TESS_DATA_TYPE& uvType,
                                                   CT_TESS_DATA_TYPE& positionType)
{
    Store& store = Store::Instance();
    if (!store.initialized)
        return IO_ERROR_NOT_INITIALIZED;
    const cadkernel::TessellationParameters& p = store.parameters;
    sag = p.sag, length = p.length, angle = p.angle;
    sagRatio = p.ratios[0], lengthRatio = p.ratios[1], angleRatio = p.ratios[2];
    highQuality = p.highQuality;
    normalType = p.normalType, uvType = p.uvType, positionType = p.positionType;
    return IO_OK;
}

// Works without a loaded model, so settings can be made before LoadFile. The sag and angle tests
// are written as !(x >= 0) so that NaN is refused along with negative numbers; 0 is accepted. A
// refused call changes no setting.
CT_IO_ERROR CT_KERNEL_IO::ChangeTesselationParameters(double sag, double length, double angle, double sagRatio,
                                                      double lengthRatio, double angleRatio, CT_LOGICAL highQuality,
                                                      CT_TESS_DATA_TYPE normalType, CT_TESS_DATA_TYPE uvType,
                                                      CT_TESS_DATA_TYPE positionType)
{
    Store& store = Store::Instance();
    if (!store.initialized)
        return IO_ERROR_NOT_INITIALIZED;
    // Normals are always single floats; positions single or double.
    if (normalType != CT_TESS_FLOAT || (positionType != CT_TESS_FLOAT && positionType != CT_TESS_DOUBLE) ||
        !(sag >= 0) || !(angle >= 0))
        return IO_ERROR;
    cadkernel::TessellationParameters& p = store.parameters;
    // Compared before the old values are overwritten. Only sag, angle and position type count as a
    // change; a new length, ratio, quality flag or uvType is stored but keeps the present meshes.
    const bool changed = p.sag != sag || p.angle != angle || p.positionType != positionType;
    p.sag = sag, p.length = length, p.angle = angle;
    p.ratios[0] = sagRatio, p.ratios[1] = lengthRatio, p.ratios[2] = angleRatio;
    p.highQuality = highQuality;
    p.normalType = normalType, p.uvType = uvType, p.positionType = positionType;
    if (changed) {
        // Both levels must go: the meshes the store remembers and the triangles on each face.
        // Buffers handed out by AskTesselation end with the latter, so callers must ask again.
        store.forgetMeshes();
        for (cadkernel::Object& object : store.objects)
            object.tessellation.reset();
    }
    return IO_OK;
}
