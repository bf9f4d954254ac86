#pragma once

#include "drivers/meshdrivers/step/StepExchangeWriter.h"

#include "system/oxVariant.h"

#include <map>
#include <string>

namespace ox {
class oxProgressNotifierInterface;
class oxSpatial;
class oxWorldUnitsMetaData;
template <class T>
class oxGenericTransformation;
} // namespace ox

namespace ox::step {

// The state of one STEP save: the writer, the shared entity ids and the
// products written so far, keyed by their definition.
class StepExportContext {
public:
    struct ProductIds {
        Part21WriterUserData productDefinition;
        Part21WriterUserData shapeRepresentation;
    };

    explicit StepExportContext(oxProgressNotifierInterface* notifier) : notifier(notifier) {}

    // The contexts, units, identity placement and roles every file starts with.
    bool writeContextEntities(const oxWorldUnitsMetaData* units);
    // The part, detail and assembly categories, after the whole tree.
    bool writeProductCategories();
    // Writes the definition of a node (and of its sub-tree) unless written;
    // ids points to its entry. A spatial that is not a node is passed over
    // with a warning, ids left alone.
    bool exportNode(oxSpatial* spatial, ProductIds** ids);

    Part21Writer writer;

private:
    void writePlacement(const oxGenericTransformation<float>& transform, Part21WriterUserData& transformation,
                        Part21WriterUserData& placement);
    bool writeMetadataProperty(const std::string& name, const oxVariant& value,
                               const Part21WriterUserData& productDefinition);
    bool writeValueItem(const std::string& name, const oxVariant& value, Part21WriterUserData& id);
    Part21WriterUserData write(const std::vector<std::string>& names, const oxVariantMapImpl& values);
    Part21WriterUserData write(const std::string& name, const oxVariantMapImpl& values)
    {
        return write(std::vector<std::string>{name}, values);
    }

    std::map<const void*, ProductIds> mDefinitionIds;
    Part21WriterUserData mProductContextId;
    Part21WriterUserData mProductDefinitionContextId;
    Part21WriterUserData mGeometricContextId;
    Part21WriterUserData mIdentityPlacementId;
    Part21WriterUserData mIdentityTransformationId;
    Part21WriterUserData mDocumentTypeId;
    Part21WriterUserData mIdentificationRoleId;
    Part21WriterUserData mExternalSourceId;
    Part21WriterUserData mObjectRoleId;
    oxVariant::oxVariantListImpl mUnits;
    oxVariant::oxVariantListImpl mPartProducts;
    oxVariant::oxVariantListImpl mDetailProducts;
    oxVariant::oxVariantListImpl mAssemblyProducts;
    oxProgressNotifierInterface* notifier;
};

} // namespace ox::step
