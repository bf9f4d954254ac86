/*
 * Builds a two-panel picture window out of plain Qt widgets and puts it in the middle of the
 * primary screen. The constructor creates the whole widget tree, with pictures decoded from the
 * program's Qt resources, but shows nothing. showCentered() then positions the window, creates its
 * native window and shows it. As pixmaps and widgets are involved, the Qt application must exist
 * before an object is constructed.
 */
#include "viewer/shell/KydSplashScreen.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QImageReader>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QVBoxLayout>

namespace kyd {

namespace {

// Read as the PNG files they are: a reader left to guess the format loads every
// image-format plugin and its library first, on the start's path, while the
// graphics driver's own loading holds the dynamic loader.
QPixmap pngPicture(const QString& resource)
{
    QImageReader reader(resource, "png");
    reader.setAutoDetectImageFormat(false);
    // A resource that is missing or cannot be decoded yields a null pixmap: the label stays blank
    // and no error is raised.
    return QPixmap::fromImage(reader.read());
}

QLabel* pictureLabel(const QString& name, const QString& resource, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setPixmap(pngPicture(resource));
    // The picture is stretched to the label's size without keeping its proportions, so the label's
    // shape has to match the picture's.
    label->setScaledContents(true);
    return label;
}

} // namespace

KydSplashScreen::KydSplashScreen(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    setObjectName(QStringLiteral("KydSplashScreen"));
    setFixedSize(kWidth, kHeight);
    setWindowTitle(QCoreApplication::translate("KydSplashScreen", "3DTrelk - SplashScreen"));
    // The rules select by object name, so the names set below must stay equal to these selectors
    // or the colours and fonts silently stop applying.
    setStyleSheet(QStringLiteral("#leftFrame{background:rgb(234,234,234);}\n"
                                 "#rightFrame{background:rgb(255,255,255);}\n"
                                 "#softwarename{font-family:\"Euclid Flex B Semibold\";font-size:14pt;}\n"
                                 "#companyname{font-family:\"Euclid Flex B\";font-size:7pt;}"));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* widget = new QWidget(this);
    widget->setObjectName(QStringLiteral("widget"));
    outer->addWidget(widget);
    auto* row = new QHBoxLayout(widget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* left = new QFrame(widget);
    left->setObjectName(QStringLiteral("leftFrame"));
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(22, 22, 22, 22);
    auto* logoRow = new QWidget(left);
    logoRow->setObjectName(QStringLiteral("widget_2"));
    auto* logoLayout = new QHBoxLayout(logoRow);
    logoLayout->setContentsMargins(0, 0, 0, 0);
    logoLayout->setSpacing(0);
    QLabel* logo = pictureLabel(QStringLiteral("logo"), QStringLiteral(":/logo/logo/logo_fit.png"), logoRow);
    logo->setFixedSize(180, 180);
    logoLayout->addWidget(logo);
    logoLayout->addStretch();
    leftLayout->addWidget(logoRow);
    // The expanding spacer takes the spare height, keeping the logo at the top and the names at
    // the bottom; 191 is only its preferred height.
    leftLayout->addItem(new QSpacerItem(20, 191, QSizePolicy::Minimum, QSizePolicy::Expanding));
    auto* names = new QWidget(left);
    names->setObjectName(QStringLiteral("widget_3"));
    auto* namesLayout = new QVBoxLayout(names);
    namesLayout->setContentsMargins(0, 0, 0, 0);
    namesLayout->setSpacing(3);
    mSoftwareName = new QLabel(QCoreApplication::translate("KydSplashScreen", "3D TRELK QOR"), names);
    mSoftwareName->setObjectName(QStringLiteral("softwarename"));
    auto* company = new QLabel(QCoreApplication::translate("KydSplashScreen", "3DTrelk developers, all rights reserved"),
                               names);
    company->setObjectName(QStringLiteral("companyname"));
    namesLayout->addWidget(mSoftwareName);
    namesLayout->addWidget(company);
    leftLayout->addWidget(names);
    row->addWidget(left);

    auto* right = new QFrame(widget);
    right->setObjectName(QStringLiteral("rightFrame"));
    // Of the 600 pixels this leaves 265 for the left panel, and 221 inside its margins of 22.
    right->setFixedWidth(335);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);
    rightLayout->addWidget(pictureLabel(QStringLiteral("label_3"), QStringLiteral(":/logo/logo/splashimage.png"), right));
    row->addWidget(right);
}

// The labels, frames and layouts are children of this widget, so Qt deletes them; mSoftwareName
// only points at one of them.
KydSplashScreen::~KydSplashScreen() = default;

// Subtracts the widget's midpoint from the screen's, which also holds for a screen that does not
// start at 0. For a width of 600 on a screen from 0 to 1919: 1919 / 2 = 959, 599 / 2 = 299, so x =
// 660.
QPoint KydSplashScreen::CenteredPosition(const QRect& screen, const QRect& widget)
{
    return {(screen.left() + screen.right()) / 2 - (widget.left() + widget.right()) / 2,
            (screen.top() + screen.bottom()) / 2 - (widget.top() + widget.bottom()) / 2};
}

void KydSplashScreen::showCentered()
{
    // With no primary screen the window is shown wherever it already is.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(CenteredPosition(screen->geometry(), rect()));
    // Nothing here draws with OpenGL, but a window that might would take the
    // graphics driver's visual, and wait for the driver, which is still
    // loading at this point of the start: this one is a plain raster window.
    if (!testAttribute(Qt::WA_WState_Created)) {
        // The attribute applies to the whole application and is read when a native window is
        // created, so it is set just around create() and then put back; left on, it would also
        // bind windows created later.
        const bool forced = QCoreApplication::testAttribute(Qt::AA_ForceRasterWidgets);
        QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets, true);
        create();
        QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets, forced);
    }
    show();
}

} // namespace kyd
