#pragma once

#include <QtCore/QList>
#include <QtGui/QTouchEvent>

#include <map>
#include <utility>
#include <vector>

class QGraphicsItem;
class QGraphicsScene;
class QObject;

namespace ox {

// Splits the touch input of a 3D view's scene by point: each new point goes to
// the top-most item under it that takes touch events, else to the background
// event handler; each receiver then gets its own begin, update and end events
// holding only its own points.
class oxTouchRouter {
public:
    oxTouchRouter(QGraphicsScene* scene, QObject* background) : mScene(scene), mBackground(background) {}

    // One incoming TouchBegin, TouchUpdate or TouchEnd; accepts it.
    void route(QTouchEvent* event);

    // Entries of the touch table, for tests.
    size_t tableSize() const { return mTable.size(); }

private:
    struct Entry {
        bool active = false;
        bool routed = false;
        // Null: the background event handler.
        QGraphicsItem* receiver = nullptr;
    };
    struct Pending {
        QGraphicsItem* receiver = nullptr;
        Qt::TouchPointStates states;
        QList<QTouchEvent::TouchPoint> points;
    };

    void start(const QTouchEvent& incoming, const QTouchEvent::TouchPoint& point, Entry& entry);
    void add(const QTouchEvent::TouchPoint& point, QGraphicsItem* receiver);
    bool hasActiveReceiver(const QGraphicsItem* receiver) const;
    bool send(QGraphicsItem* receiver, QEvent* event);
    void sendPending(const QTouchEvent& incoming);

    QGraphicsScene* mScene;
    QObject* mBackground;
    // Keyed by point id: the ids of a display session keep growing and may be
    // negative, so an array indexed by id would grow without bound.
    std::map<int, Entry> mTable;
    // One event being assembled per receiver, in the order receivers appear.
    std::vector<Pending> mPending;
};

} // namespace ox
