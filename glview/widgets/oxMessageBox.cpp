/*
 * Builds a modal box per call, fills it and returns the button that ended it. ShowMessage stores
 * the texts and classes before setButtons, because insertNextButton reads them while it fills the
 * three places. A click goes through the signal mapper, which turns the push button into its
 * standard button number, to onButtonClicked; that stores the answer and ends exec. Closing the
 * box any other way leaves the answer at NoButton.
 */
#include "glview/widgets/oxMessageBox.h"

#include "glview/widgets/oxMovableObject.h"
#include "system/oxLog.h"

#include "ui_oxMessageBox.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QSignalMapper>
#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyle>

#include <array>

namespace ox {

namespace {

// The order in which buttons take the places from the right.
constexpr std::array<QMessageBox::StandardButton, 18> kButtonOrder = {
    QMessageBox::Cancel,  QMessageBox::Ok,      QMessageBox::Open,     QMessageBox::Save,           QMessageBox::Discard,
    QMessageBox::Close,   QMessageBox::Apply,   QMessageBox::Reset,    QMessageBox::RestoreDefaults, QMessageBox::Help,
    QMessageBox::SaveAll, QMessageBox::No,      QMessageBox::NoToAll,  QMessageBox::Yes,             QMessageBox::YesToAll,
    QMessageBox::Abort,   QMessageBox::Retry,   QMessageBox::Ignore};

// The macro only marks the texts for translation and returns them as they are; getTextForButton
// translates them at run time. Both must use the same context, or the lookup finds nothing and the
// English text is shown.
const char* defaultText(QMessageBox::StandardButton button)
{
    switch (button) {
    case QMessageBox::Ok: return QT_TRANSLATE_NOOP("KydMessage", "OK");
    case QMessageBox::Save: return QT_TRANSLATE_NOOP("KydMessage", "SAVE");
    case QMessageBox::SaveAll: return QT_TRANSLATE_NOOP("KydMessage", "SAVE ALL");
    case QMessageBox::Open: return QT_TRANSLATE_NOOP("KydMessage", "OPEN");
    case QMessageBox::Yes: return QT_TRANSLATE_NOOP("KydMessage", "YES");
    case QMessageBox::YesToAll: return QT_TRANSLATE_NOOP("KydMessage", "YES TO ALL");
    case QMessageBox::No: return QT_TRANSLATE_NOOP("KydMessage", "NO");
    case QMessageBox::NoToAll: return QT_TRANSLATE_NOOP("KydMessage", "NO TO ALL");
    case QMessageBox::Abort: return QT_TRANSLATE_NOOP("KydMessage", "ABORT");
    case QMessageBox::Retry: return QT_TRANSLATE_NOOP("KydMessage", "RETRY");
    case QMessageBox::Ignore: return QT_TRANSLATE_NOOP("KydMessage", "IGNORE");
    case QMessageBox::Close: return QT_TRANSLATE_NOOP("KydMessage", "CLOSE");
    case QMessageBox::Cancel: return QT_TRANSLATE_NOOP("KydMessage", "CANCEL");
    case QMessageBox::Discard: return QT_TRANSLATE_NOOP("KydMessage", "DISCARD");
    case QMessageBox::Help: return QT_TRANSLATE_NOOP("KydMessage", "HELP");
    case QMessageBox::Apply: return QT_TRANSLATE_NOOP("KydMessage", "APPLY");
    case QMessageBox::Reset: return QT_TRANSLATE_NOOP("KydMessage", "RESET");
    case QMessageBox::RestoreDefaults: return QT_TRANSLATE_NOOP("KydMessage", "RESTORE DEFAULTS");
    default: return QT_TRANSLATE_NOOP("KydMessage", "UNKNOWN");
    }
}

} // namespace

oxMessageBox::oxMessageBox(QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags | Qt::FramelessWindowHint), mForm(std::make_unique<Ui::oxMessageBox>())
{
    mForm->setupUi(this);
    connect(mForm->messageLabel, &QLabel::linkActivated, this, &oxMessageBox::onLinkActivated);
    mSignalMapper = new QSignalMapper(this);
    mMovable = new oxMovableObject(this);
    // A double click on the header must not maximise a message box; dragging it still works.
    mMovable->setExpandOnDlbClick(false);
    mMovable->setAnchorObject(mForm->headerFrame, this);
    // The parameterless map slot looks up the sender, so these connections are made once and
    // setButtons only changes the number mapped to each button.
    for (QPushButton* button : {mForm->buttonA, mForm->buttonB, mForm->buttonC})
        connect(button, &QPushButton::clicked, mSignalMapper, qOverload<>(&QSignalMapper::map));
    connect(mSignalMapper, &QSignalMapper::mappedInt, this, &oxMessageBox::onButtonClicked);
}

oxMessageBox::~oxMessageBox()
{
    // The mapper is also a child of the box; deleting it here takes it off the list of children,
    // so it is not deleted twice.
    delete mSignalMapper;
}

QMessageBox::StandardButton oxMessageBox::ShowMessage(const QString& title, const QString& text,
                                                      QMessageBox::StandardButtons buttons, QWidget* parent,
                                                      const QString& defaultClass, bool flash,
                                                      const ButtonTexts& texts, const ButtonTexts& classes)
{
    // Guarded: the parent may take the box with it while it runs.
    QPointer<oxMessageBox> box = new oxMessageBox(parent, Qt::WindowFlags());
    box->clearMessageBox();
    box->setTitleLabel(title);
    box->setContentLabel(text);
    box->mDefaultClass = defaultClass;
    box->mButtonTexts = texts;
    box->mButtonClasses = classes;
    box->setButtons(buttons);
    // The window asks for attention until it is activated.
    if (flash && parent)
        QApplication::alert(parent->window(), 0);
    // Applied again so that the classes just given to the buttons take effect.
    // Setting an unchanged empty sheet again polishes nothing, and the buttons
    // were polished with their old classes when they were shown: they are
    // polished again by hand.
    box->setStyleSheet(box->styleSheet());
    // All three places are polished, hidden ones too, which does no harm and spares a check.
    for (QPushButton* button : {box->mForm->buttonA, box->mForm->buttonB, box->mForm->buttonC}) {
        button->style()->unpolish(button);
        button->style()->polish(button);
    }
    box->exec();
    // A box destroyed during exec has no answer left to read, and the guarded pointer is null by
    // then.
    if (!box)
        return QMessageBox::NoButton;
    // The answer is copied out first because it lives in the box that is about to be deleted.
    const QMessageBox::StandardButton clicked = box->mClickedButton;
    delete box;
    return clicked;
}

void oxMessageBox::clearMessageBox()
{
    mClickedButton = QMessageBox::NoButton;
    mButtonTexts.clear();
    mButtonClasses.clear();
}

void oxMessageBox::setTitleLabel(const QString& title)
{
    // Without a title the whole header goes, and with it the area by which the box can be dragged.
    // The window title is then left as it was.
    mForm->headerFrame->setVisible(!title.isEmpty());
    if (title.isEmpty())
        return;
    mForm->titleLabel->setText(title);
    setWindowTitle(QStringLiteral("%1 - %2").arg(QCoreApplication::applicationName(), title));
}

void oxMessageBox::setContentLabel(const QString& text)
{
    mForm->messageLabel->setText(text);
    // The test looks for the bare word anywhere in the text, so a plain message that mentions it
    // is shown as rich text too. Other texts are left to Qt's own guess.
    mForm->messageLabel->setTextFormat(text.contains(QLatin1String("href")) ? Qt::RichText : Qt::AutoText);
}

void oxMessageBox::setButtons(QMessageBox::StandardButtons buttons)
{
    // All places are hidden first, because a hidden place is how insertNextButton recognises a
    // free one.
    for (QPushButton* button : {mForm->buttonA, mForm->buttonB, mForm->buttonC}) {
        button->hide();
        mSignalMapper->removeMappings(button);
    }
    // The fixed order decides, not the caller: Save, Discard, Cancel and Help put Cancel on
    // buttonA, Save on buttonB and Discard on buttonC, and Help finds no place left.
    for (QMessageBox::StandardButton button : kButtonOrder) {
        if (buttons.testFlag(button))
            insertNextButton(button);
    }
    if (buttons == QMessageBox::NoButton)
        insertNextButton(QMessageBox::NoButton);
}

// Takes the first free place, and does nothing when all three are in use.
void oxMessageBox::insertNextButton(QMessageBox::StandardButton button)
{
    // buttonA is the rightmost: the first button of the order stands at the right.
    for (QPushButton* place : {mForm->buttonA, mForm->buttonB, mForm->buttonC}) {
        // isHidden tells whether the button itself was hidden. isVisible would not do: it is false
        // for every button until the box is on the screen, so each call would pick buttonA again.
        if (!place->isHidden())
            continue;
        place->show();
        // Each button added takes the focus from the one before, so the last one placed, the
        // leftmost, ends up with it: with Ok and Cancel that is Ok.
        place->setFocus();
        place->setText(getTextForButton(button));
        // A dynamic property that style sheets can select on. Changing it does not restyle the
        // button by itself, hence the polishing in ShowMessage.
        place->setProperty("class", getClassForButton(button));
        mSignalMapper->setMapping(place, int(button));
        return;
    }
}

// A text given by the caller is used as it is, without translation; only the default texts are
// translated.
QString oxMessageBox::getTextForButton(QMessageBox::StandardButton button) const
{
    const auto found = mButtonTexts.find(button);
    if (found != mButtonTexts.end())
        return found->second;
    return QCoreApplication::translate("KydMessage", defaultText(button));
}

QString oxMessageBox::getClassForButton(QMessageBox::StandardButton button) const
{
    const auto found = mButtonClasses.find(button);
    return found != mButtonClasses.end() ? found->second : mDefaultClass;
}

void oxMessageBox::onLinkActivated(const QString& link)
{
    // Messages carry file names, metadata and server replies: a link must
    // not make the desktop open a local file or start a registered handler.
    const QUrl url(link);
    const QString scheme = url.scheme().toLower();
    // This is a list of what is allowed, so a link without a scheme, such as a bare path, is
    // refused as well.
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("mailto")) {
        oxLogObject(oxLogType::WARNING, "gui", oxLog::msInstance, nullptr)
            << "Message box link not opened, scheme \"" << scheme.toStdString() << "\" is not allowed";
        return;
    }
    QDesktopServices::openUrl(url);
}

void oxMessageBox::onButtonClicked(int button)
{
    // Stored before accept, which ends the exec that ShowMessage is waiting in.
    mClickedButton = QMessageBox::StandardButton(button);
    accept();
}

// Connected by its name when setupUi runs, so renaming the slot or the button breaks the link
// silently. mClickedButton stays NoButton, which becomes the answer.
void oxMessageBox::on_closeButton_clicked()
{
    reject();
}

} // namespace ox
