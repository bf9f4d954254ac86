#include "scenegraph/engine/oxGenericPassPipeline.h"

#include "scenegraph/engine/oxGenericMetaPass.h"
#include "scenegraph/engine/oxGenericRenderingContext.h"
#include "scenegraph/engine/oxStatisticsCollector.h"
#include "scenegraph/engine/oxVisibleSetProducer.h"
#include "system/oxTimer.h"

#include <iostream>

namespace ox {

std::vector<oxGenericPass*> oxGenericPassPipeline::Configuration::getPassByTypeName(const std::string& typeName) const
{
    std::vector<oxGenericPass*> found;
    for (oxGenericPass* pass : passes)
        if (pass->getTypeName() == typeName)
            found.push_back(pass);
    return found;
}

oxGenericPassPipeline::~oxGenericPassPipeline()
{
    clearPasses();
}

bool oxGenericPassPipeline::addConfiguration(const Configuration& configuration, bool)
{
    if (configuration.name.empty()) {
        std::cerr << "Your configuration has an invalid name\n";
        return false;
    }
    for (oxGenericPass* pass : configuration.passes) {
        pass->setPipeline(this);
        mPasses.insert(oxPointer<oxGenericPass>(pass));
        if (pass->getTypeName().empty()) {
            std::cerr << "Error : your pass has en empty type name" << std::endl;
            return false;
        }
        if (pass->getApplicationName().empty()) {
            std::cerr << "Error : your pass has en empty application name" << std::endl;
            return false;
        }
    }
    mConfigurations.push_back(configuration);
    return true;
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
        oxGenericPassPipelineCompileContext context;
        context.merge(&mGlobalCompileContext);
        initializeConfiguration(configuration);
        compiled = compileConfiguration(configuration, &context);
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

bool oxGenericPassPipeline::validateConfiguration(Configuration* configuration,
                                                  oxGenericPassPipelineCompileContext* context)
{
    if (!configuration || !context)
        return false;
    context->merge(&mGlobalCompileContext);
    initializeConfiguration(configuration);
    return compileConfiguration(configuration, context);
}

void oxGenericPassPipeline::initializeConfiguration(Configuration* configuration)
{
    for (oxGenericPass* pass : configuration->passes)
        pass->initializePass();
    configuration->initialized = true;
}

bool oxGenericPassPipeline::compileConfiguration(Configuration* configuration,
                                                 oxGenericPassPipelineCompileContext* context)
{
    configuration->compileAttempted = true;
    configuration->compiled = false;
    for (oxGenericPass* pass : configuration->passes) {
        pass->compilePass(context);
        if (!context->mSuccess) {
            std::cerr << "Fail to compile the configuration " << configuration->name << "\n"
                      << "Error on pass " << pass->getTypeName() << "(" << static_cast<const void*>(pass)
                      << "), compilation log :\n"
                      << context->mLog;
            return false;
        }
    }
    configuration->compiled = true;
    return true;
}

void oxGenericPassPipeline::clearPasses()
{
    mConfigurations.clear();
    while (!mPasses.empty()) {
        oxPointer<oxGenericPass> pass = *mPasses.begin();
        mDestroyingPass = pass.get();
        pass->finalize();
        mPasses.erase(mPasses.begin());
        // A pass someone else still holds must not point at this pipeline
        // once the pipeline is gone.
        if (pass->GetReferences() > 1)
            pass->mOwnerPipeline = nullptr;
        pass = nullptr;
    }
    mDestroyingPass = nullptr;
}

bool oxGenericPassPipeline::declareGlobalVariable(std::string name, std::string type, void* address,
                                                  oxGenericPassPipelineCompileContext* context)
{
    if (!address) {
        std::cerr << "The input ptr is invalid" << std::endl;
        return false;
    }
    if (!context)
        context = &mGlobalCompileContext;
    auto found = context->mGlobalVariables.find(name);
    if (found != context->mGlobalVariables.end()) {
        std::cerr << "The variable : " << name << " is already register with type : " << found->second.first
                  << " and  address : " << found->second.second << std::endl;
        return false;
    }
    context->mGlobalVariables.emplace(std::move(name), std::make_pair(std::move(type), address));
    return true;
}

bool oxGenericPassPipeline::DeclareOutputVariable(std::string name, std::string type, void* address,
                                                  oxGenericPassPipelineCompileContext* context)
{
    if (!address) {
        context->mLog += "Variable :" + name + ", the input ptr is invalid\n";
        context->mSuccess = false;
        return false;
    }
    auto output = context->mOutputVariables.find(name);
    auto global = context->mGlobalVariables.find(name);
    if (output != context->mOutputVariables.end() || global != context->mGlobalVariables.end()) {
        const std::string& existing =
            output != context->mOutputVariables.end() ? output->second.first : global->second.first;
        context->mLog += "The variable : " + name + " is already register with type : " + existing + "\n";
        context->mSuccess = false;
        return false;
    }
    context->mOutputVariables.emplace(std::move(name), std::make_pair(std::move(type), address));
    return true;
}

bool oxGenericPassPipeline::OverWriteOutputVariable(std::string name, std::string type, void* address,
                                                    oxGenericPassPipelineCompileContext* context)
{
    if (!address) {
        context->mLog += "Variable :" + name + ", the input ptr is invalid\n";
        context->mSuccess = false;
        return false;
    }
    auto global = context->mGlobalVariables.find(name);
    if (global != context->mGlobalVariables.end()) {
        context->mLog += "The variable : " + name + " is already registered as a global variable with type : " +
                         global->second.first + "\n";
        context->mSuccess = false;
        return false;
    }
    auto output = context->mOutputVariables.find(name);
    if (output != context->mOutputVariables.end()) {
        output->second.second = address;
        return true;
    }
    context->mOutputVariables.emplace(std::move(name), std::make_pair(std::move(type), address));
    return true;
}

bool oxGenericPassPipeline::ResolveInputVariable(std::string name, std::string type, void** address,
                                                 oxGenericPassPipelineCompileContext* context, bool optional)
{
    auto found = context->mOutputVariables.find(name);
    if (found == context->mOutputVariables.end()) {
        found = context->mGlobalVariables.find(name);
        if (found == context->mGlobalVariables.end()) {
            if (optional)
                return false;
            context->mLog += "The variable : " + name + " with type : " + type + " is not registered\n";
            context->mSuccess = false;
            return false;
        }
    }
    if (found->second.first != type) {
        context->mLog += "Type inconsistency, request " + type + " and got " + found->second.first + "\n";
        context->mSuccess = false;
        return false;
    }
    *address = found->second.second;
    return true;
}

void oxGenericPassPipeline::draw(oxGenericRenderingContext* context, bool drawFlag)
{
    const Configuration* configuration = getConfiguration(getActiveConfiguration());
    if (!configuration)
        return;
    if (context)
        context->mConfigurationName = configuration->name;
    const int level = mStatisticsCollector ? int(mStatisticsCollector->getInfoLevel()) : 0;
    const bool timed = level == oxStatisticsCollector::DETAILED || level == oxStatisticsCollector::FULL;
    const bool detailed = level == oxStatisticsCollector::FULL;
    if (!configuration->compiled)
        return;
    if (context) {
        context->mFrameComplete = false;
        context->mChangedArea = oxGenericRenderingContext::Area();
    }
    const auto complete = [context] { return context && context->mFrameComplete; };
    if (!timed) {
        for (oxGenericPass* pass : configuration->passes) {
            if (!pass->isEnabled())
                continue;
            pass->setCurrentContext(context);
            pass->begin(drawFlag);
            pass->run();
            pass->end(drawFlag, false, false);
            if (complete())
                break;
        }
        return;
    }
    oxHighResTimer timer;
    for (oxGenericPass* pass : configuration->passes) {
        float time = -1.0f;
        if (pass->isEnabled() && !complete()) {
            timer.clearTimer();
            timer.start();
            pass->setCurrentContext(context);
            pass->begin(drawFlag);
            pass->run();
            pass->end(drawFlag, detailed, false);
            timer.stop();
            time = float(timer.getElapsedTimeInMilliSec());
        }
        mStatisticsCollector->addPassStats(pass->getTypeName(), time, pass->getStats());
    }
}

oxGenericPass* oxGenericPassPipeline::getPassByApplicationName(const std::string& typeName,
                                                               const std::string& applicationName)
{
    for (const oxPointer<oxGenericPass>& pass : mPasses)
        if (pass->getTypeName() == typeName && pass->getApplicationName() == applicationName)
            return pass.get();
    return nullptr;
}

void oxGenericPassPipeline::getActivePassInActiveConfiguration(const std::string& typeName,
                                                               std::vector<const oxGenericPass*>& out) const
{
    if (const Configuration* configuration = getConfiguration(getActiveConfiguration()))
        for (const oxGenericPass* pass : configuration->passes)
            if (pass->isEnabled() && pass->getTypeName() == typeName)
                out.push_back(pass);
}

void oxGenericPassPipeline::editActivePassInActiveConfiguration(const std::string& typeName,
                                                                std::vector<oxGenericPass*>& out) const
{
    if (const Configuration* configuration = getConfiguration(getActiveConfiguration()))
        for (oxGenericPass* pass : configuration->passes)
            if (pass->isEnabled() && pass->getTypeName() == typeName)
                out.push_back(pass);
}

std::vector<bool> oxGenericPassPipeline::getPassEnabledFlags()
{
    std::vector<bool> flags;
    const Configuration* configuration = getConfiguration(getActiveConfiguration());
    if (!configuration || !configuration->compiled)
        return flags;
    for (auto pass = configuration->passes.rbegin(); pass != configuration->passes.rend(); ++pass) {
        if (auto* meta = dynamic_cast<oxGenericMetaPass*>(*pass)) {
            if (oxGenericPassPipeline* sub = meta->getSubPipeline()) {
                const std::vector<bool> subFlags = sub->getPassEnabledFlags();
                flags.insert(flags.end(), subFlags.begin(), subFlags.end());
            }
        } else {
            flags.push_back((*pass)->isEnabled());
        }
    }
    return flags;
}

void oxGenericPassPipeline::getAllVisibleSetProducers(std::vector<oxVisibleSetProducer*>& out)
{
    out.clear();
    for (const Configuration& configuration : mConfigurations) {
        if (configuration.name != mActiveConfiguration)
            continue;
        for (oxGenericPass* pass : configuration.passes)
            if (auto* producer = dynamic_cast<oxVisibleSetProducer*>(pass))
                out.push_back(producer);
    }
}

void oxGenericPassPipeline::clearAllVisibleSetProducers(bool release)
{
    for (const Configuration& configuration : mConfigurations) {
        for (oxGenericPass* pass : configuration.passes) {
            if (auto* producer = dynamic_cast<oxVisibleSetProducer*>(pass)) {
                std::vector<oxRenderableSpatial*>& set = producer->editVisibleSet();
                set.clear();
                if (release)
                    std::vector<oxRenderableSpatial*>().swap(set);
            }
        }
    }
}

} // namespace ox
