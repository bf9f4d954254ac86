/*
 * Checks how a folder of power supply entries becomes a source and a charge, and how often the
 * caching reader asks for a new status. The fixture builds a throwaway folder tree with one text
 * file per value, and each test rewrites values and reads again. The reader is tested apart from
 * any files, with a counting function as its source.
 */
#include "system/linux/detail/oxPowerStatusLinux.h"
#include "system/oxPowerStatusReader.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace {

using ox::oxPowerStatus;

class PowerSupplies : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Process id and test name together keep parallel runs from sharing a folder.
        mFolder = std::filesystem::path(::testing::TempDir()) /
                  ("oxpower_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(mFolder);
        std::filesystem::create_directories(mFolder);
    }
    void TearDown() override { std::filesystem::remove_all(mFolder); }

    void supply(const std::string& name, const std::map<std::string, std::string>& values) const
    {
        std::filesystem::create_directories(mFolder / name);
        // Only the given keys are rewritten. Later calls rely on this: after "online" changes to
        // 0, the adapter still has its type "Mains".
        for (const auto& [key, value] : values)
            std::ofstream(mFolder / name / key) << value << "\n";
    }
    oxPowerStatus read() const { return ox::impl::ReadPowerSupplies(mFolder.string()); }

    std::filesystem::path mFolder;
};

TEST_F(PowerSupplies, MainsAndBatteriesMapToSourceAndCharge)
{
    EXPECT_EQ(read(), oxPowerStatus()) << "nothing found: unknown";
    EXPECT_EQ(ox::impl::ReadPowerSupplies("/nonexistent/power"), (oxPowerStatus{2, 101}));

    supply("AC", {{"type", "Mains"}, {"online", "1"}});
    supply("BAT0", {{"type", "Battery"}, {"status", "Charging"}, {"capacity", "80"}});
    // The mouse battery has device scope and must not count, or its 5 percent and discharging
    // state could disturb the result.
    supply("hid-mouse", {{"type", "Battery"}, {"scope", "Device"}, {"capacity", "5"}, {"status", "Discharging"}});
    EXPECT_EQ(read(), (oxPowerStatus{oxPowerStatus::OnMains, 80}));

    supply("AC", {{"online", "0"}});
    supply("BAT0", {{"status", "Discharging"}, {"capacity", "79"}});
    EXPECT_EQ(read(), (oxPowerStatus{oxPowerStatus::OnBattery, 79}));

    // A charge of 255 is no percentage, so it reads as unknown.
    supply("BAT0", {{"capacity", "255"}});
    EXPECT_EQ(read().mBatteryCharge, oxPowerStatus::kUnknownCharge);
}

TEST_F(PowerSupplies, BatteryWithoutMainsAdapter)
{
    supply("BAT1", {{"type", "Battery"}, {"status", "Full"}, {"capacity", "100"}});
    // With no adapter entry, the battery's state decides: "Full" counts as mains, "Unknown" leaves
    // the source open.
    EXPECT_EQ(read(), (oxPowerStatus{oxPowerStatus::OnMains, 100}));
    supply("BAT1", {{"status", "Unknown"}});
    EXPECT_EQ(read(), (oxPowerStatus{oxPowerStatus::UnknownSource, 100}));
}

TEST(PowerStatusReader, ReadsAtMostOncePerInterval)
{
    int reads = 0;
    oxPowerStatus next{oxPowerStatus::OnMains, 80};
    ox::oxPowerStatusReader reader(60000, [&] {
        ++reads;
        return next;
    });
    EXPECT_EQ(reads, 1) << "the constructor reads at once";
    EXPECT_EQ(reader.getPowerStatus(), next);
    EXPECT_EQ(reader.getPowerStatus(), next);
    EXPECT_EQ(reads, 1);
    next.mBatteryCharge = 79;
    EXPECT_TRUE(reader.updatePowerStatusReader(true)) << "80 to 79 is a change";
    EXPECT_FALSE(reader.updatePowerStatusReader(true)) << "no change";
    EXPECT_EQ(reads, 3);

    ox::oxPowerStatusReader quick(0, [&] {
        ++reads;
        return next;
    });
    ::usleep(2000);
    quick.getPowerStatus();
    // The count is 3 so far, the second reader's constructor makes it 4, and this call makes it 5
    // because its interval of 0 has passed.
    EXPECT_EQ(reads, 5) << "after the interval a call reads again";
    EXPECT_TRUE(oxPowerStatus{} != next);
}

} // namespace
