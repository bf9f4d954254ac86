#include "scenegraph/engine/oxGenericPassPipeline.h"

#include "scenegraph/engine/oxGenericRenderingContext.h"

#include <iostream>

namespace ox {

// Passes and their compilation are not in this tree yet: configurations are
// kept and activated by name, and only an empty one compiles.

bool oxGenericPassPipeline::addConfiguration(const Configuration& configuration, bool)
{
    if (configuration.name.empty()) {
        std::cerr << "Your configuration has an invalid name\n";
        return false;
    }
    mConfigurations.push_back(configuration);
    return true;
}

bool oxGenericPassPipeline::compileConfiguration(Configuration* configuration)
{
    configuration->compileAttempted = true;
    configuration->compiled = configuration->passes.empty();
    return configuration->compiled;
}

bool oxGenericPassPipeline::activateConfiguration(const std::string& name, bool compile)
{
    Configuration* configuration = editConfiguration(name);
    if (!configuration) {
        mActiveConfiguration.clear();
        return false;
    }
    bool compiled = true;
    if (compile) {
        configuration->initialized = true;
        compiled = compileConfiguration(configuration);
    }
    mActiveConfiguration = name;
    return compiled;
}

const std::string& oxGenericPassPipeline::getActiveConfiguration() const
{
    if (mActiveConfiguration.empty() && !mConfigurations.empty())
        return mConfigurations.front().name;
    return mActiveConfiguration;
}

const oxGenericPassPipeline::Configuration* oxGenericPassPipeline::getConfiguration(const std::string& name) const
{
    for (const Configuration& configuration : mConfigurations)
        if (configuration.name == name)
            return &configuration;
    return nullptr;
}

oxGenericPassPipeline::Configuration* oxGenericPassPipeline::editConfiguration(const std::string& name)
{
    for (Configuration& configuration : mConfigurations)
        if (configuration.name == name)
            return &configuration;
    return nullptr;
}

void oxGenericPassPipeline::draw(oxGenericRenderingContext* context, bool)
{
    const Configuration* configuration = getConfiguration(getActiveConfiguration());
    if (!configuration)
        return;
    if (context)
        context->mConfigurationName = configuration->name;
}

void oxGenericPassPipeline::getAllVisibleSetProducers(std::vector<oxVisibleSetProducer*>&) {}

void oxGenericPassPipeline::clearAllVisibleSetProducers(bool) {}

} // namespace ox
