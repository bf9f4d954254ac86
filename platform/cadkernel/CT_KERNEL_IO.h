#pragma once

#include "platform/cadkernel/CT_types.h"

// Start-up, model loading and tessellation settings of the kernel. One model
// is loaded at a time; one thread at a time calls the kernel.
class OX_CADKERNEL_API CT_KERNEL_IO {
public:
    // tolerance and unit are kept; workFolder is where the kernel may write.
    static CT_IO_ERROR InitializeKernel(double tolerance, double unit, const CT_STR& license, const CT_STR& workFolder,
                                        int options);
    static CT_IO_ERROR ShutdownKernel();
    // stp, step, igs, iges and stl are read; IO_ERROR_EMPTY_ASSEMBLY for an
    // assembly without components.
    static CT_IO_ERROR LoadFile(const CT_STR& path, CT_OBJECT_ID& mainObject, CT_FLAGS flags, int limit,
                                const CT_STR& options);
    static CT_IO_ERROR UnloadModel();
    // "Step" writes the document the converter built; "Ct" the store itself.
    static CT_IO_ERROR SaveFile(const CT_STR& path, const CT_STR& format, int flags);
    static CT_IO_ERROR AskMainObject(CT_OBJECT_ID& mainObject);
    // The model's length unit in metres.
    static CT_IO_ERROR AskUnit(double& unit);
    // Component kinds all count under CT_COMPONENT_TYPE.
    static CT_IO_ERROR AskNbObjectsType(unsigned& count, CT_OBJECT_TYPE type);
    // Sag in model units, length (kept, not applied), angle in degrees; the
    // data types govern normals, texture coordinates and positions in this order.
    static CT_IO_ERROR AskTesselationParameters(double& sag, double& length, double& angle, double& sagRatio,
                                                double& lengthRatio, double& angleRatio, CT_LOGICAL& highQuality,
                                                CT_TESS_DATA_TYPE& normalType, CT_TESS_DATA_TYPE& uvType,
                                                CT_TESS_DATA_TYPE& positionType);
    static CT_IO_ERROR ChangeTesselationParameters(double sag, double length, double angle, double sagRatio,
                                                   double lengthRatio, double angleRatio, CT_LOGICAL highQuality,
                                                   CT_TESS_DATA_TYPE normalType, CT_TESS_DATA_TYPE uvType,
                                                   CT_TESS_DATA_TYPE positionType);
};
