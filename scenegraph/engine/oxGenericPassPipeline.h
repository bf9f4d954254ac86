#pragma once

#include <string>
#include <vector>

namespace ox {

class oxGenericPass;
class oxGenericRenderingContext;
class oxStatisticsCollector;
class oxVisibleSetProducer;

// Named configurations of passes, one of them active, drawn once per frame.
class oxGenericPassPipeline {
public:
    struct Configuration {
        explicit Configuration(std::string name = {}, std::string description = {})
            : name(std::move(name)), description(std::move(description))
        {
        }
        const std::string& getName() const { return name; }
        const std::string& getDescription() const { return description; }
        bool operator==(const std::string& other) const { return name == other; }
        bool operator==(const Configuration& other) const { return name == other.name; }

        std::vector<oxGenericPass*> passes;
        std::string name;
        std::string description;
        bool initialized = false;
        bool compileAttempted = false;
        bool compiled = false;
    };

    oxGenericPassPipeline() = default;
    virtual ~oxGenericPassPipeline() = default;

    void setStatisticsCollector(oxStatisticsCollector* collector) { mStatisticsCollector = collector; }
    oxStatisticsCollector* getStatisticsCollector() const { return mStatisticsCollector; }

    bool addConfiguration(const Configuration& configuration, bool ignored);
    // False when the name is unknown or the compilation failed.
    bool activateConfiguration(const std::string& name, bool compile);
    const std::string& getActiveConfiguration() const;
    const Configuration* getConfiguration(const std::string& name) const;
    Configuration* editConfiguration(const std::string& name);
    const std::vector<Configuration>& getConfigurations() const { return mConfigurations; }

    virtual void draw(oxGenericRenderingContext* context, bool drawFlag);

    void getAllVisibleSetProducers(std::vector<oxVisibleSetProducer*>& out);
    void clearAllVisibleSetProducers(bool release);

private:
    bool compileConfiguration(Configuration* configuration);

    oxStatisticsCollector* mStatisticsCollector = nullptr;
    std::string mActiveConfiguration;
    std::vector<Configuration> mConfigurations;
};

} // namespace ox
