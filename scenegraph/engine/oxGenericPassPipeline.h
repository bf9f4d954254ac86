/*
 * Groups passes into named configurations, compiles them and draws the active one. A Configuration
 * lists bare pass pointers in running order, with flags for how far its preparation has got, while
 * the pipeline keeps the owning references in mPasses. The active configuration is remembered by
 * name and looked up when needed. While a configuration compiles, passes publish and resolve typed
 * addresses through a compile context that also receives the global variables. A configuration
 * therefore has to be added, activated and compiled before draw has passes to run.
 */
#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/core/oxPointer.h"
#include "scenegraph/engine/oxGenericPass.h"
#include "scenegraph/engine/oxGenericPassPipelineCompileContext.h"

#include <set>
#include <string>
#include <vector>

namespace ox {

class oxGenericRenderingContext;
class oxStatisticsCollector;
class oxVisibleSetProducer;

// Named configurations of passes, one of them active and drawn once per
// frame. Owns every pass registered by addConfiguration. Diagnostics go to
// the standard error stream.
class OX_SCENEGRAPH_API oxGenericPassPipeline {
public:
    struct Configuration {
        explicit Configuration(std::string name = {}, std::string description = {})
            : name(std::move(name)), description(std::move(description))
        {
        }
        // Takes no ownership and checks nothing. The threaded pipeline dereferences each entry, so
        // the pass must not be null, and a pass pushed twice runs twice in a frame.
        void pushPass(oxGenericPass* pass) { passes.push_back(pass); }
        void clear()
        {
            // Only the pointers go; no pass is deleted. All three flags fall with them, because
            // they describe the old list, while name and description stay.
            passes.clear();
            initialized = compileAttempted = compiled = false;
        }
        const std::string& getName() const { return name; }
        const std::string& getDescription() const { return description; }
        bool operator==(const std::string& other) const { return name == other; }
        // Identity is the name alone: two configurations with different passes but one name
        // compare equal.
        bool operator==(const Configuration& other) const { return name == other.name; }
        std::vector<oxGenericPass*> getPassByTypeName(const std::string& typeName) const;

        std::vector<oxGenericPass*> passes;
        std::string name;
        std::string description;
        bool initialized = false;
        bool compileAttempted = false;
        // Gate for drawing: oxGenericThreadedPassPipeline::drawFrame runs no pass while this is
        // false.
        bool compiled = false;
    };

    oxGenericPassPipeline() = default;
    // A copy would finalise the shared passes a second time when destroyed.
    oxGenericPassPipeline(const oxGenericPassPipeline&) = delete;
    oxGenericPassPipeline& operator=(const oxGenericPassPipeline&) = delete;
    virtual ~oxGenericPassPipeline();

    void setStatisticsCollector(oxStatisticsCollector* collector) { mStatisticsCollector = collector; }
    oxStatisticsCollector* getStatisticsCollector() const { return mStatisticsCollector; }

    bool addConfiguration(const Configuration& configuration, bool ignored);
    // False when the name is unknown or, with compile, when the compilation
    // failed; the configuration is active in the latter case but not drawn.
    bool activateConfiguration(const std::string& name, bool compile);
    const std::string& getActiveConfiguration() const;
    // Null must be expected: the threaded drawFrame looks up the active name here and draws
    // nothing when no configuration comes back.
    const Configuration* getConfiguration(const std::string& name) const;
    Configuration* editConfiguration(const std::string& name);
    const std::vector<Configuration>& getConfigurations() const { return mConfigurations; }
    // Compiles in the given context, globals merged in; false when it failed.
    bool validateConfiguration(Configuration* configuration, oxGenericPassPipelineCompileContext* context);
    void clearPasses();
    // The null test matters because mDestroyingPass is itself null at first, and a null argument
    // would otherwise match it.
    bool isDestroyingPasses(const oxGenericPass* pass) const { return pass && pass == mDestroyingPass; }

    oxGenericPassPipelineCompileContext& editGlobalCompileContext() { return mGlobalCompileContext; }
    bool declareGlobalVariable(std::string name, std::string type, void* address,
                               oxGenericPassPipelineCompileContext* context);
    static bool DeclareOutputVariable(std::string name, std::string type, void* address,
                                      oxGenericPassPipelineCompileContext* context);
    static bool OverWriteOutputVariable(std::string name, std::string type, void* address,
                                        oxGenericPassPipelineCompileContext* context);
    // Name and type must equal the publisher's texts byte for byte, for example "VisibleSet" with
    // "oxVisibleSet*"; the shared constants in oxPipelineVariables.h ensure that.
    static bool ResolveInputVariable(std::string name, std::string type, void** address,
                                     oxGenericPassPipelineCompileContext* context, bool optional);

    // An override may return before the frame is drawn, as the threaded pipeline does.
    virtual void draw(oxGenericRenderingContext* context, bool drawFlag);

    oxGenericPass* getPassByApplicationName(const std::string& typeName, const std::string& applicationName);
    void getActivePassInActiveConfiguration(const std::string& typeName, std::vector<const oxGenericPass*>& out) const;
    void editActivePassInActiveConfiguration(const std::string& typeName, std::vector<oxGenericPass*>& out) const;
    std::vector<bool> getPassEnabledFlags();
    void getAllVisibleSetProducers(std::vector<oxVisibleSetProducer*>& out);
    void clearAllVisibleSetProducers(bool release);

private:
    friend class oxGenericMetaPass;
    // Orders by address, so a pass listed in two configurations has one entry in mPasses.
    // Iteration order says nothing about drawing order.
    struct PassOrder {
        bool operator()(const oxPointer<oxGenericPass>& a, const oxPointer<oxGenericPass>& b) const
        {
            return a.get() < b.get();
        }
    };

    void initializeConfiguration(Configuration* configuration);
    bool compileConfiguration(Configuration* configuration, oxGenericPassPipelineCompileContext* context);

    oxStatisticsCollector* mStatisticsCollector = nullptr;
    std::string mActiveConfiguration;
    // Merging never replaces a name, so a global gives way to an entry already in the target
    // context.
    oxGenericPassPipelineCompileContext mGlobalCompileContext;
    std::set<oxPointer<oxGenericPass>, PassOrder> mPasses;
    // Adding an element can move the others, so pointers and references to a Configuration must
    // not be kept across an addition.
    std::vector<Configuration> mConfigurations;
    oxGenericPass* mDestroyingPass = nullptr;
};

} // namespace ox
