/*
 * Keeps every touch point with one receiver from press to release. route takes the points of one
 * incoming event: those already placed go to add, and newly pressed ones to start, which offers a
 * begin until a receiver takes it. add gathers the points per receiver in mPending, and
 * sendPending then sends each receiver its update, and an end after its last release. mTable
 * carries the choice of receiver from one event to the next, while mPending lives for a single
 * route call.
 */
#include "glview/view/detail/oxTouchRouter.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QGraphicsItem>
#include <QtWidgets/QGraphicsScene>

#include <algorithm>

namespace ox {

void oxTouchRouter::route(QTouchEvent* event)
{
    // Entries left by the previous sequence, released or refused, must not steer the new points.
    if (event->type() == QEvent::TouchBegin)
        mTable.clear();
    // Qt sends no updates for a touch sequence whose begin was ignored, so the event is accepted
    // even if nobody takes its points.
    event->accept();
    mPending.clear();
    for (const QTouchEvent::TouchPoint& point : event->touchPoints()) {
        Entry& entry = mTable[point.id()];
        if (entry.active && entry.routed)
            add(point, entry.receiver);
        else if (!entry.active && point.state() == Qt::TouchPointPressed)
            start(*event, point, entry);
        // Otherwise the point has no receiver: dropped.
    }
    sendPending(*event);
}

void oxTouchRouter::start(const QTouchEvent& incoming, const QTouchEvent::TouchPoint& point, Entry& entry)
{
    QTouchEvent begin(QEvent::TouchBegin, incoming.device(), incoming.modifiers(), point.state(), {point});
    bool taken = false;
    // The scene lists its items top-most first; one that ignores the begin lets the point fall to
    // the next item below.
    for (QGraphicsItem* item : mScene->items(point.scenePos())) {
        if (!item->acceptTouchEvents())
            continue;
        // The point joins a sequence the item already runs: no second begin.
        if (hasActiveReceiver(item)) {
            taken = true;
        } else {
            // Set again for each item, since a refusal leaves the flag cleared.
            begin.setAccepted(true);
            taken = mScene->sendEvent(item, &begin) && begin.isAccepted();
        }
        if (taken) {
            entry.receiver = item;
            entry.routed = true;
            break;
        }
    }
    if (!taken) {
        entry.receiver = nullptr;
        if (hasActiveReceiver(nullptr)) {
            entry.routed = true;
        } else {
            begin.setAccepted(true);
            QCoreApplication::sendEvent(mBackground, &begin);
            entry.routed = begin.isAccepted();
        }
    }
    // Set for a refused point too, so that route drops its later moves instead of offering it
    // again.
    entry.active = true;
    // A receiver that took the begin also sees the pressed point in the update.
    if (entry.routed)
        add(point, entry.receiver);
}

void oxTouchRouter::add(const QTouchEvent::TouchPoint& point, QGraphicsItem* receiver)
{
    auto found = mTable.find(point.id());
    if (found == mTable.end())
        return;
    auto pending = std::find_if(mPending.begin(), mPending.end(),
                                [receiver](const Pending& p) { return p.receiver == receiver; });
    if (pending == mPending.end()) {
        mPending.push_back(Pending{receiver, {}, {}});
        pending = mPending.end() - 1;
    }
    pending->states |= point.state();
    pending->points.append(point);
    // Cleared before sendPending runs, which is how it learns that a receiver has no point left.
    // With two fingers on one item, lifting the first sends only an update; lifting the second
    // sends an update, then the end.
    if (point.state() == Qt::TouchPointReleased)
        found->second = Entry{};
}

bool oxTouchRouter::hasActiveReceiver(const QGraphicsItem* receiver) const
{
    return std::any_of(mTable.begin(), mTable.end(), [receiver](const auto& slot) {
        return slot.second.active && slot.second.routed && slot.second.receiver == receiver;
    });
}

bool oxTouchRouter::send(QGraphicsItem* receiver, QEvent* event)
{
    return receiver ? mScene->sendEvent(receiver, event) : QCoreApplication::sendEvent(mBackground, event);
}

void oxTouchRouter::sendPending(const QTouchEvent& incoming)
{
    for (const Pending& pending : mPending) {
        QTouchEvent update(QEvent::TouchUpdate, incoming.device(), incoming.modifiers(), pending.states,
                           pending.points);
        send(pending.receiver, &update);
        // None of the receiver's points is down any more: its sequence is over.
        if (!hasActiveReceiver(pending.receiver)) {
            QTouchEvent end(QEvent::TouchEnd, incoming.device(), incoming.modifiers(), Qt::TouchPointStates(), {});
            send(pending.receiver, &end);
        }
    }
    mPending.clear();
}

} // namespace ox
