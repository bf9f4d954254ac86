#pragma once

#include "viewer/widgets/FlowLayout.h"
#include "viewer/widgets/oxScrollInterface.h"

#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <list>
#include <vector>

namespace ox {

// An arbitrarily long list of models shown in a scroll area through a small
// pool of item widgets: only the rows in view, one above and a few below are
// laid out; a spacer above and one below stand in for every other row, so
// that the scroll bar spans the whole list. Scrolling moves widgets between
// the ends of the pool, and only those that come into view get new content.
//
// Model: a QObject model of one item, owned by the grid.
// Owner: makes item widgets with createWidget() (new, without parent).
// Widget: a QWidget with setContent(Model*) and clearContent(); owned by the
// grid.
// GUI thread only.
template <class Model, class Owner, class Widget>
class oxFlowLayoutWidgetInfinite : public oxScrollInterface {
public:
    static constexpr int kItemWidth = 215;
    static constexpr int kItemHeight = 45;

    // The area's former content widget goes back to the caller.
    oxFlowLayoutWidgetInfinite(QScrollArea* area, Owner* owner)
        : oxScrollInterface(nullptr, {}), mArea(area), mOwner(owner)
    {
        (void)mArea->takeWidget();
        QScrollBar* bar = mArea->verticalScrollBar();
        bar->setTracking(true);
        mBoxLayout = new QVBoxLayout;
        mBoxLayout->setContentsMargins(0, 0, 0, 0);
        mContentFrame = new QWidget;
        mContentFrame->setObjectName(QStringLiteral("testframe"));
        mContentFrame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        mFlowLayout = new FlowLayout;
        mContentFrame->setLayout(mFlowLayout);
        mTopSpacer = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
        mBottomSpacer = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
        mBoxLayout->addItem(mTopSpacer);
        mBoxLayout->addWidget(mContentFrame, 0);
        mBoxLayout->addItem(mBottomSpacer);
        connect(bar, &QScrollBar::sliderMoved, this, &oxScrollInterface::onScroll, Qt::QueuedConnection);
        connect(bar, &QScrollBar::valueChanged, this, &oxScrollInterface::onScroll, Qt::DirectConnection);
        setLayout(mBoxLayout);
        setObjectName(QStringLiteral("someNameThatCannotBeTaken"));
        setStyleSheet(QStringLiteral("#someNameThatCannotBeTaken, QWidget#testframe{background: rgb(105,105,105);}"));
        mArea->setWidget(this);
        mArea->setWidgetResizable(true);
    }

    ~oxFlowLayoutWidgetInfinite() override
    {
        clearModels();
        deleteItemWidgets();
    }

    oxFlowLayoutWidgetInfinite(const oxFlowLayoutWidgetInfinite&) = delete;
    oxFlowLayoutWidgetInfinite& operator=(const oxFlowLayoutWidgetInfinite&) = delete;

    // Takes the model.
    void appendModel(Model* model)
    {
        mModels.push_back(model);
        onScroll(0);
    }

    // Every row is refilled by the next update: no widget may go on showing
    // the removed model, nor a model at its former position.
    void removeModel(Model* model)
    {
        emptyVisibleWidgets();
        auto it = std::find(mModels.begin(), mModels.end(), model);
        if (it != mModels.end()) {
            mModels.erase(it);
            delete model;
        }
        onScroll(0);
    }

    // The pool and the first index stay.
    void clearModels()
    {
        emptyVisibleWidgets();
        for (Model* model : mModels)
            delete model;
        mModels.clear();
        onScroll(0);
    }

    void deleteItemWidgets()
    {
        for (Widget* widget : mPool) {
            mFlowLayout->removeWidget(widget);
            delete widget;
        }
        mPool.clear();
    }

    // Scrolls so that the model's row comes into view; nothing for a model
    // that is not listed or while the list cannot scroll.
    void ensureModelVisible(Model* model)
    {
        auto it = std::find(mModels.begin(), mModels.end(), model);
        if (it == mModels.end())
            return;
        const int index = int(std::distance(mModels.begin(), it));
        QScrollBar* bar = mArea->verticalScrollBar();
        if (!bar || bar->isHidden())
            return;
        const int k = columns(visibleContentRect().width());
        const int row = int(std::ceil(float(index) / float(k)));
        const int rows = int(std::floor(float(mModels.size()) / float(k)));
        const float factor = rows > 1 ? 1.0f / float(rows - 1) : 0.0f;
        const int value =
            int(float(bar->minimum()) + float(bar->maximum() - bar->minimum()) * (float(row) * factor));
        bar->setValue(value);
    }

    const std::vector<Model*>& models() const { return mModels; }
    const std::list<Widget*>& itemWidgets() const { return mPool; }
    FlowLayout* flowLayout() const { return mFlowLayout; }
    int firstIndex() const { return mFirstIndex; }
    int topSpacerHeight() const { return mTopSpacer->geometry().height(); }
    int bottomSpacerHeight() const { return mBottomSpacer->geometry().height(); }
    int topSpacerHint() const { return mTopSpacer->sizeHint().height(); }
    int bottomSpacerHint() const { return mBottomSpacer->sizeHint().height(); }

    // The part of the content in view, in content coordinates.
    QRect visibleContentRect() const
    {
        const QScrollBar* horizontal = mArea->horizontalScrollBar();
        const QScrollBar* vertical = mArea->verticalScrollBar();
        QSize size = mArea->viewport()->size();
        return QRect(QPoint(horizontal->value(), vertical->value()), size);
    }

    // Column count for a content width.
    int columns(int width) const
    {
        const QMargins margins = mFlowLayout->contentsMargins();
        const int item = itemWidth();
        const int q = (width - margins.left() - margins.right() - item) / (item + mFlowLayout->effectiveSpacingX());
        return q >= 0 ? q + 1 : 1;
    }

    // The width an item takes in the flow: owners may widen their widgets
    // (the material editor makes each row as wide as the list), and a column
    // count from the nominal width would then disagree with the layout.
    int itemWidth() const
    {
        int width = kItemWidth;
        for (const Widget* widget : mPool)
            width = std::max(width, widget->minimumWidth());
        return width;
    }

    // Row pitch: what the flow layout really puts from one row to the next.
    int rowPitch() const { return kItemHeight + mFlowLayout->effectiveSpacingY(); }

    void updateNow() override
    {
        // The first widget tells how wide items really are, before the
        // column count sizes the pool.
        if (mPool.empty() && !mModels.empty())
            mPool.push_back(makeWidget());
        const QRect view = visibleContentRect();
        const QMargins margins = mFlowLayout->contentsMargins();
        const int count = int(mModels.size());
        const int k = columns(view.width());
        const int pitch = std::max(1, rowPitch());
        const int rowsInView = view.height() - kItemHeight >= 0 ? (view.height() - kItemHeight) / pitch : 0;
        int n = std::min(count, k * rowsInView + 3 * k);
        const int above = view.top() - margins.top() - kItemHeight;
        int first = above > 0 ? k * (above / pitch) : 0;
        if (n + first > count) {
            first -= k * ((n + first - count) / k);
            n = count - first;
        }

        while (int(mPool.size()) < n)
            mPool.push_back(makeWidget());

        if (first > mFirstIndex) {
            const int moves = std::min(int(mPool.size()), first - mFirstIndex);
            for (int i = 0; i < moves; ++i) {
                Widget* widget = mPool.front();
                mPool.pop_front();
                emptyWidget(widget);
                mPool.push_back(widget);
            }
        } else if (first < mFirstIndex) {
            const int moves = std::min(int(mPool.size()), mFirstIndex - first);
            for (int i = 0; i < moves; ++i) {
                Widget* widget = mPool.back();
                mPool.pop_back();
                emptyWidget(widget);
                mPool.push_front(widget);
            }
        }
        mFirstIndex = first;

        int position = 0;
        for (Widget* widget : mPool) {
            if (position < n) {
                if (widget->isHidden()) {
                    mFlowLayout->addWidgetAt(widget, position);
                    widget->show();
                    widget->setContent(mModels[size_t(first + position)]);
                }
            } else {
                emptyWidget(widget);
            }
            ++position;
        }

        const int top = first > 0 ? pitch * (first / k) : 0;
        if (top != mTopSpacer->geometry().height() || top != mTopSpacer->sizeHint().height()) {
            mTopSpacer->changeSize(0, top, QSizePolicy::Fixed, QSizePolicy::Fixed);
            mBoxLayout->invalidate();
        }
        const int rest = count - ((first + n) % k) - (first + n);
        const int bottom = rest > 0 ? pitch * ((rest + k - 1) / k) : 0;
        if (bottom != mBottomSpacer->geometry().height() || bottom != mBottomSpacer->sizeHint().height()) {
            mBottomSpacer->changeSize(0, bottom, QSizePolicy::Fixed, QSizePolicy::Fixed);
            mBoxLayout->invalidate();
        }
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        oxScrollInterface::resizeEvent(event);
        updateNow();
    }

private:
    Widget* makeWidget()
    {
        Widget* widget = mOwner->createWidget();
        widget->hide();
        widget->clearContent();
        return widget;
    }

    void emptyWidget(Widget* widget)
    {
        if (widget->isHidden())
            return;
        mFlowLayout->removeWidget(widget);
        widget->hide();
        widget->clearContent();
    }

    void emptyVisibleWidgets()
    {
        for (Widget* widget : mPool)
            emptyWidget(widget);
    }

    std::vector<Model*> mModels;
    std::list<Widget*> mPool;
    QScrollArea* mArea;
    FlowLayout* mFlowLayout = nullptr;
    QVBoxLayout* mBoxLayout = nullptr;
    QWidget* mContentFrame = nullptr;
    QSpacerItem* mTopSpacer = nullptr;
    QSpacerItem* mBottomSpacer = nullptr;
    Owner* mOwner;
    int mFirstIndex = 0;
};

} // namespace ox
