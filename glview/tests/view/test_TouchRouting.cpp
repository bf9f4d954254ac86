#include "glview/testsupport/oxTestGlViewEngine.h"
#include "glview/view/detail/ox3DViewPrivateScene.h"
#include "glview/view/ox3DView.h"

#include <QtGui/QTouchEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGraphicsRectItem>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// One received touch event: its type and the ids of its points.
struct Received {
    QEvent::Type type;
    std::vector<int> ids;
    bool operator==(const Received& other) const { return type == other.type && ids == other.ids; }
};

std::vector<int> idsOf(const QTouchEvent& event)
{
    std::vector<int> ids;
    for (const QTouchEvent::TouchPoint& point : event.touchPoints())
        ids.push_back(point.id());
    return ids;
}

bool isTouch(const QEvent* event)
{
    return event->type() == QEvent::TouchBegin || event->type() == QEvent::TouchUpdate ||
           event->type() == QEvent::TouchEnd;
}

// A filter on the background event handler.
class TouchRecorder : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (!isTouch(event))
            return false;
        mReceived.push_back({event->type(), idsOf(*static_cast<QTouchEvent*>(event))});
        if (event->type() == QEvent::TouchBegin && mIgnoreBegin) {
            event->ignore();
            return true;
        }
        return false;
    }
    std::vector<Received> mReceived;
    bool mIgnoreBegin = false;
};

class TouchItem : public QGraphicsRectItem {
public:
    explicit TouchItem(const QRectF& rect) : QGraphicsRectItem(rect) { setAcceptTouchEvents(true); }
    bool sceneEvent(QEvent* event) override
    {
        if (!isTouch(event))
            return QGraphicsRectItem::sceneEvent(event);
        mReceived.push_back({event->type(), idsOf(*static_cast<QTouchEvent*>(event))});
        event->accept();
        return true;
    }
    std::vector<Received> mReceived;
};

QTouchEvent::TouchPoint point(int id, Qt::TouchPointState state, QPointF at)
{
    QTouchEvent::TouchPoint touch(id);
    touch.setState(state);
    touch.setScenePos(at);
    touch.setPos(at);
    return touch;
}

class GLTouchRoutingTest : public ::testing::Test {
protected:
    GLTouchRoutingTest()
    {
        ox::test::oxTestApplication();
        static QTouchDevice* device = QTest::createTouchDevice();
        mDevice = device;
        mView = std::make_unique<ox::ox3DView>();
        mView->resize(200, 100);
        mView->scene()->setSceneRect(0, 0, 200, 100);
        static_cast<QObject*>(mView->getBackgroundEventHandler())->installEventFilter(&mBackground);
    }

    // Sends one incoming touch event to the scene; true when it was taken.
    bool send(QEvent::Type type, const QList<QTouchEvent::TouchPoint>& points)
    {
        Qt::TouchPointStates states;
        for (const QTouchEvent::TouchPoint& touch : points)
            states |= touch.state();
        QTouchEvent event(type, mDevice, Qt::NoModifier, states, points);
        return QApplication::sendEvent(mView->scene(), &event);
    }

    const ox::oxTouchRouter& router() const
    {
        return static_cast<ox::ox3DViewPrivateScene*>(mView->scene())->touchRouter();
    }

    QTouchDevice* mDevice = nullptr;
    std::unique_ptr<ox::ox3DView> mView;
    TouchRecorder mBackground;
};

TEST_F(GLTouchRoutingTest, OneFingerOnTheBackgroundMakesOneSequence)
{
    EXPECT_TRUE(send(QEvent::TouchBegin, {point(3, Qt::TouchPointPressed, {50, 50})}));
    send(QEvent::TouchUpdate, {point(3, Qt::TouchPointMoved, {60, 50})});
    send(QEvent::TouchEnd, {point(3, Qt::TouchPointReleased, {60, 50})});
    const std::vector<Received> expected{{QEvent::TouchBegin, {3}},
                                         {QEvent::TouchUpdate, {3}},
                                         {QEvent::TouchUpdate, {3}},
                                         {QEvent::TouchUpdate, {3}},
                                         {QEvent::TouchEnd, {}}};
    EXPECT_EQ(mBackground.mReceived, expected);
}

TEST_F(GLTouchRoutingTest, EachReceiverGetsOnlyItsOwnPoint)
{
    auto* item = new TouchItem(QRectF(0, 0, 40, 40));
    mView->scene()->addItem(item);
    send(QEvent::TouchBegin, {point(1, Qt::TouchPointPressed, {10, 10}), point(2, Qt::TouchPointPressed, {150, 50})});
    send(QEvent::TouchUpdate, {point(1, Qt::TouchPointMoved, {12, 10}), point(2, Qt::TouchPointMoved, {152, 50})});
    // A second finger on the item joins its sequence without a second begin.
    send(QEvent::TouchUpdate, {point(1, Qt::TouchPointStationary, {12, 10}), point(2, Qt::TouchPointStationary, {152, 50}),
                               point(4, Qt::TouchPointPressed, {20, 20})});

    const std::vector<Received> toItem{{QEvent::TouchBegin, {1}},
                                       {QEvent::TouchUpdate, {1}},
                                       {QEvent::TouchUpdate, {1}},
                                       {QEvent::TouchUpdate, {1, 4}}};
    const std::vector<Received> toBackground{{QEvent::TouchBegin, {2}},
                                             {QEvent::TouchUpdate, {2}},
                                             {QEvent::TouchUpdate, {2}},
                                             {QEvent::TouchUpdate, {2}}};
    EXPECT_EQ(item->mReceived, toItem);
    EXPECT_EQ(mBackground.mReceived, toBackground);
}

TEST_F(GLTouchRoutingTest, IgnoredBeginDropsThePointsLaterEvents)
{
    mBackground.mIgnoreBegin = true;
    send(QEvent::TouchBegin, {point(5, Qt::TouchPointPressed, {50, 50})});
    send(QEvent::TouchUpdate, {point(5, Qt::TouchPointMoved, {55, 50})});
    send(QEvent::TouchEnd, {point(5, Qt::TouchPointReleased, {55, 50})});
    const std::vector<Received> onlyTheBegin{{QEvent::TouchBegin, {5}}};
    EXPECT_EQ(mBackground.mReceived, onlyTheBegin);
}

TEST_F(GLTouchRoutingTest, ExtremeIdsAllocateNothingLarge)
{
    send(QEvent::TouchBegin,
         {point(2147483647, Qt::TouchPointPressed, {50, 50}), point(-1, Qt::TouchPointPressed, {60, 50})});
    EXPECT_EQ(router().tableSize(), 2u);
    send(QEvent::TouchEnd,
         {point(2147483647, Qt::TouchPointReleased, {50, 50}), point(-1, Qt::TouchPointReleased, {60, 50})});
    ASSERT_FALSE(mBackground.mReceived.empty());
    EXPECT_EQ(mBackground.mReceived.back().type, QEvent::TouchEnd);
    const std::vector<int> both{2147483647, -1};
    EXPECT_EQ(mBackground.mReceived[mBackground.mReceived.size() - 2].ids, both);
}

} // namespace
