#include "kernel/tests/application/kydTestApplication.h"

#include "kernel/application/kydStoreInterface.h"
#include "kernel/reports/RatingStoreManager.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QSettings>

#include <gtest/gtest.h>

namespace kyd::test {
namespace ratingstore {
namespace {

class TestStore : public kydStoreInterface {
public:
    void requestRating() override {}
};

class StoreApplication : public TestApplication {
public:
    kydStoreInterface* getStoreInterface() const override { return &mStore; }
    mutable TestStore mStore;
};

class RatingStore : public ::testing::Test {
protected:
    // Answers the rating, lets the queued connection deliver it, and tells
    // what was written: the key is removed before, so an absent key means no write.
    QVariant answer(bool rated)
    {
        mApplication.getSettings().remove(kKey);
        emit mApplication.mStore.ratingDone(rated);
        QCoreApplication::processEvents();
        return mApplication.getSettings().value(kKey);
    }

    const QString kKey = QStringLiteral("store/state");
    StoreApplication mApplication;
};

TEST_F(RatingStore, ARatingIsWrittenOnceAndIsFinal)
{
    const RatingStoreManager manager(&mApplication);
    const QVariant first = answer(false);
    EXPECT_EQ(first.toInt(), 2);
    EXPECT_FALSE(answer(false).isValid()) << "the same state writes nothing";
    EXPECT_EQ(answer(true).toInt(), 3);
    EXPECT_FALSE(answer(false).isValid()) << "a completed rating is final";
    EXPECT_EQ(manager.getState(), RatingStoreManager::Rated);
}

TEST_F(RatingStore, StartsFromTheStoredState)
{
    mApplication.getSettings().setValue(kKey, 3);
    {
        const RatingStoreManager manager(&mApplication);
        EXPECT_FALSE(answer(false).isValid()) << "a rating of an earlier run stays";
        EXPECT_FALSE(answer(true).isValid());
    }
    mApplication.getSettings().setValue(kKey, 2);
    const RatingStoreManager manager(&mApplication);
    EXPECT_FALSE(answer(false).isValid()) << "already declined in an earlier run";
    EXPECT_EQ(answer(true).toInt(), 3);
}

} // namespace
} // namespace ratingstore
} // namespace kyd::test
