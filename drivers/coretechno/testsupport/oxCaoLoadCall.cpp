/*
 * Runs one load on a driver, after dropping earlier objects and driver messages, and captures
 * standard output only around that load, so that printed holds nothing else.
 */
#include "drivers/coretechno/testsupport/oxCaoLoadCall.h"

#include "scenegraph/core/oxCatalog.h"

#include <gtest/gtest.h>

namespace ox::test {

bool oxCaoLoadCall::run(oxCaoMeshDriver& driver, const std::string& path, const oxVariantMapImpl& options)
{
    objects.clear();
    driver.clearErrorMessages();
    oxCatalog<oxImage> images("images");
    testing::internal::CaptureStdout();
    const bool ok = driver.loadMeshes(objects, path, nullptr, options, images);
    printed = testing::internal::GetCapturedStdout();
    driver.getLastErrorsAndWarnings(messages);
    return ok;
}

} // namespace ox::test
