#pragma once

#include "kernel/kydKernelApi.h"

#include "kernel/illustrate/IllustrateExportSettings.h"

#include "scenegraph/core/oxObject.h"

namespace kyd {

// The streamable holder of the illustrate export settings in a project
// document. The document swaps its content with the application's settings
// before saving and after loading; a load tells the held settings' groups
// of the values that changed.
class KYD_KERNEL_API IllustrateStreamedExportSettings : public ox::oxObject {
    OX_DECLARE_RTTI
public:
    IllustrateStreamedExportSettings();
    ~IllustrateStreamedExportSettings() override;

    OX_NO_CONTROLLERS_NO_NAME()

    // Every field, the application pointer included; no signal on either side.
    void swapContent(IllustrateExportSettings& settings) { mSettings.swap(settings); }
    const IllustrateExportSettings& getSettings() const { return mSettings; }
    IllustrateExportSettings& editSettings() { return mSettings; }

    void Load(ox::oxBaseStream& stream, ox::oxLink* link) override;
    bool PostLink() override { return true; }
    void Save(ox::oxBaseStream& stream) const override;
    int64_t GetDiskUsed(const ox::oxBaseStream& stream) const override;
    bool Equals(const ox::oxRttiInterface* other) const override;
    // A clone starts with default settings.
    bool Clone(ox::oxRttiInterface*& target) const override;

private:
    IllustrateExportSettings mSettings;
};

} // namespace kyd
