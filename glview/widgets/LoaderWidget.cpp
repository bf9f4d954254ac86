#include "glview/widgets/LoaderWidget.h"

#include "system/oxSystemUtils.h"

#include <QtCore/QDir>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>

#include <algorithm>
#include <memory>

namespace ox {

namespace {

constexpr double kFrameMs = 1000.0 / 30.0;

// GUI thread only, like every widget.
struct SharedFrames {
    QList<QPixmap> frames;
    int count = 0;
    bool loaded = false;
};

SharedFrames& shared()
{
    static SharedFrames frames;
    return frames;
}

void loadFrames()
{
    SharedFrames& frames = shared();
    if (frames.loaded)
        return;
    const QDir folder(QStringLiteral(":/loaderFrames/loaderFrames/"), QStringLiteral("*.png"));
    for (const QFileInfo& entry : folder.entryInfoList())
        frames.frames.append(QPixmap(entry.absoluteFilePath()));
    frames.count = frames.frames.size();
    frames.loaded = true;
}

} // namespace

LoaderWidget::LoaderWidget(QWidget* parent)
    : QWidget(parent, Qt::WindowFlags()), mClock([] { return oxSystemUtils::GetTimeBaseMs(); })
{
    loadFrames();
}

LoaderWidget::~LoaderWidget() = default;

void LoaderWidget::setClock(Clock clock)
{
    mClock = std::move(clock);
}

void LoaderWidget::TerminateLoaderWidgets()
{
    SharedFrames& frames = shared();
    frames.count = 0;
    frames.loaded = false;
    frames.frames.clear();
}

void LoaderWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    mStartTime = mClock();
}

void LoaderWidget::paintEvent(QPaintEvent*)
{
    const SharedFrames& frames = shared();
    if (frames.count == 0)
        return;
    const int64_t elapsed = std::max<int64_t>(0, mClock() - mStartTime);
    const int index = int(int64_t(double(elapsed) / kFrameMs) % frames.count);
    const int side = std::min(width(), height());
    // Halves truncated: a 200 x 100 loader draws its square from x = 50.
    const QPoint centre(width() / 2, height() / 2);
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(QRect(centre.x() - side / 2, centre.y() - side / 2, side, side), frames.frames[index]);
    painter.end();
    // A shown loader animates itself.
    update();
}

} // namespace ox
