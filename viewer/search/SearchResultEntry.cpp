/*
 * Builds and fills one row of the results list: a frame with the name on the left and two state
 * icons on the right. The constructor lays out the widgets once and setEntry writes an entry into
 * them, so a row can be filled again. The instance is kept beside the texts and read back through
 * getInstance.
 */
#include "viewer/search/SearchResultEntry.h"

#include <QtCore/QVariant>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpacerItem>

namespace kyd {

namespace {

// Names come from the model and are shown as typed; only the texts the
// viewer itself writes carry markup.
bool isBuiltInMarkup(const QString& name)
{
    // This is the default name of SearchMatchEntry; the comparison is exact, so the two strings
    // must stay the same.
    return name == QLatin1String("<i> n/a</i>");
}

QPushButton* stateButton(QWidget* parent, const char* name, const char* icon)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFixedSize(24, 24);
    button->setIcon(QIcon(QString::fromLatin1(icon)));
    button->setIconSize(QSize(24, 24));
    button->setFlat(true);
    // It shows a state only.
    button->setFocusPolicy(Qt::NoFocus);
    // Clicks on the icon go to what lies under it, as if the button were not there.
    button->setAttribute(Qt::WA_TransparentForMouseEvents);
    return button;
}

} // namespace

SearchResultEntry::SearchResultEntry(oxDMIApplication* application, QWidget* parent)
    : QWidget(parent), mApplication(application)
{
    setObjectName(QStringLiteral("SearchResultEntry"));
    resize(597, 30);
    setMinimumHeight(30);
    setMaximumHeight(30);
    setWindowTitle(QStringLiteral("SearchResultEntry"));
    auto* layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    const QMargins margins = layout->contentsMargins();
    layout->setContentsMargins(margins.left(), 0, 9, 0);
    mFrame = new QFrame(this);
    mFrame->setObjectName(QStringLiteral("frameResult"));
    mFrame->setFrameShape(QFrame::StyledPanel);
    mFrame->setFrameShadow(QFrame::Raised);
    auto* inner = new QHBoxLayout(mFrame);
    inner->setObjectName(QStringLiteral("horizontalLayout_3"));
    inner->setContentsMargins(0, 0, 0, 0);
    mLabel = new QLabel(tr("Result"), mFrame);
    mLabel->setObjectName(QStringLiteral("labelResult"));
    inner->addWidget(mLabel);
    inner->addItem(new QSpacerItem(483, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->addWidget(mFrame);
    mVisible = stateButton(this, "visibleStateButton2", ":/icons/icons/visibility_show.png");
    mGhost = stateButton(this, "ghostStateButton2", ":/icons/icons/visibility_ghost_on.png");
    layout->addWidget(mVisible);
    layout->addWidget(mGhost);
}

void SearchResultEntry::setEntry(const SearchMatchEntry& entry)
{
    // A model name with angle brackets is shown with them, not read as markup.
    mLabel->setTextFormat(isBuiltInMarkup(entry.name) ? Qt::RichText : Qt::PlainText);
    mLabel->setText(entry.name);
    QString value = entry.value;
    // Cut before the escaping below, so that the cut cannot fall inside an escaped character; 1001
    // characters become 1000 and an ellipsis.
    if (value.size() > kMaxToolTipValue)
        value = value.left(kMaxToolTipValue) + QChar(0x2026);
    // Both texts go in by one arg call, so a %2 inside the attribute is not replaced by the value.
    mFrame->setToolTip(tr("<span style='color:#6f83c1; '>%1</span> %2")
                           .arg(entry.attribute.toHtmlEscaped(), value.toHtmlEscaped()));
    // A value other than 0 or 1 gets the unknown icon, which covers the mixed state.
    const char* visibility = entry.visibilityState == 0   ? ":/icons/icons/visibility_show.png"
                             : entry.visibilityState == 1 ? ":/icons/icons/visibility_hide.png"
                                                          : ":/icons/icons/visibility_unknown.png";
    const char* ghost = entry.ghostState == 0   ? ":/icons/icons/visibility_ghost_off.png"
                        : entry.ghostState == 1 ? ":/icons/icons/visibility_ghost_on.png"
                                                : ":/icons/icons/visibility_unknown.png";
    mVisible->setIcon(QIcon(QString::fromLatin1(visibility)));
    // A QIcon does not give back the path it was made from; the property does.
    mVisible->setProperty("iconPath", QString::fromLatin1(visibility));
    mGhost->setIcon(QIcon(QString::fromLatin1(ghost)));
    mGhost->setProperty("iconPath", QString::fromLatin1(ghost));
    mInstance = entry.instance;
}

} // namespace kyd
