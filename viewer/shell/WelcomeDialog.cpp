/*
 * Shows a frameless welcome wizard of three pages: a greeting, the question about usage data, and
 * a closing page. build makes all the widgets once and wires the on_..._... slots by object name;
 * after that showPage is what changes the page, driven by the next and back buttons. The answer to
 * the question lives in the application settings, not in the dialog: setConsent writes it at the
 * click and showConsentLines makes the page match. The dialog also works without an application
 * object, but then it stores nothing.
 */
#include "viewer/shell/WelcomeDialog.h"

#include "viewer/shell/KydDesktop.h"

#include "kernel/application/oxDMIApplication.h"

#include "glview/widgets/oxMovableObject.h"

#include <QtCore/QSettings>
#include <QtCore/QUrl>
#include <QtCore/QUrlQuery>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace kyd {

namespace {

// A missing value is read as false, so nothing counts as allowed until the user has agreed.
const QString kSendReport = QStringLiteral("Privacy/sendreport");
// Records that the question was put, separately from the answer: it becomes true when the dialog
// is shown, even if neither consent link is clicked.
const QString kAsked = QStringLiteral("Privacy/asked");
const QString kStepOn = QStringLiteral(":/icons/icons/step_on.png");
const QString kStepOff = QStringLiteral(":/icons/icons/step_off.png");


// The object name is not decoration: style sheet rules, findChild and the slot connections made at
// the end of build all rely on it. The parent owns the label.
QLabel* makeLabel(const char* name, const QString& text, QWidget* parent, bool wrap = true)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(wrap);
    return label;
}

} // namespace

WelcomeDialog::WelcomeDialog(oxDMIApplication* application, QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags | Qt::FramelessWindowHint), mApplication(application)
{
    // Has to come first: the lines below look up the header by name and use the labels, pages and
    // buttons it creates.
    build();
    setFixedSize(kWidth, kHeight);
    mMover = new ox::oxMovableObject(this);
    // The dialog has a fixed size, so a double click on the header must not try to expand it.
    mMover->setExpandOnDlbClick(false);
    // A frameless window has no title bar to drag, so the header stands in for it. It is found by
    // the name given in build, and the two strings must stay the same.
    mMover->setAnchorObject(findChild<QFrame*>(QStringLiteral("headerFrame")), this);
    showConsentLines(IsAllowedNow());
    showPage(WelcomePage);
}

WelcomeDialog::~WelcomeDialog() = default;

// False without an application and false when the setting was never written, which is why a new
// user sees the line that offers to activate collection.
bool WelcomeDialog::IsAllowedNow() const
{
    return mApplication && mApplication->getSettings().value(kSendReport, false).toBool();
}

void WelcomeDialog::build()
{
    setObjectName(QStringLiteral("WelcomeDialog"));
    setWindowTitle(tr("3D Trelk Qor - Welcome"));
    // The application's sheet is appended after the dialog's own rules, so where two rules are
    // equally specific the application's wins. The rules tied to an object name are more specific
    // and hold against its general ones.
    setStyleSheet(QStringLiteral("#WelcomeDialog{border:1px solid rgba(0,0,0,64);background:\"white\";}\n"
                                 "#WelcomeDialog QLabel{font-family:\"Euclid Flex B Light\";font-size:13pt;}\n"
                                 "#headerFrame{background-color:\"#1226AA\"}\n"
                                 "#headerFrame QLabel{font-family:\"Euclid Flex B Semibold\"; color:\"white\"; "
                                 "font-size:22pt;}\n") +
                  qApp->styleSheet());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("headerFrame"));
    header->setFixedHeight(100);
    auto* headerLayout = new QHBoxLayout(header);
    // As wide as the close button on the other side, which keeps the title centred. Both are
    // hidden at the end of build, so the balance holds.
    auto* placeholder = new QWidget(header);
    placeholder->setObjectName(QStringLiteral("widget_7"));
    placeholder->setFixedSize(32, 32);
    // The text is a filler that showPage replaces before the constructor ends.
    mTitle = makeLabel("titlePage", QStringLiteral("TITLE PAGE"), header, false);
    mTitle->setAlignment(Qt::AlignCenter);
    mTitle->setProperty("class", QStringList{QStringLiteral("textMedium"), QStringLiteral("bigFont")});
    auto* close = new QPushButton(header);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setFixedSize(32, 32);
    close->setStyleSheet(QStringLiteral("background-image: url(:/icons/icons/window_close_hover.png);"));
    headerLayout->addWidget(placeholder);
    headerLayout->addWidget(mTitle, 1);
    headerLayout->addWidget(close);
    layout->addWidget(header);

    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("mainContent"));
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(40, 20, 40, 20);

    // Welcome.
    auto* page1 = new QWidget(content);
    page1->setObjectName(QStringLiteral("page1"));
    auto* page1Layout = new QVBoxLayout(page1);
    auto* logo = makeLabel("label", QString(), page1, false);
    logo->setFixedSize(115, 115);
    logo->setPixmap(QPixmap(QStringLiteral(":/logo/logo/logo_fit.png")));
    logo->setScaledContents(true);
    page1Layout->addWidget(logo, 0, Qt::AlignHCenter);
    page1Layout->addWidget(makeLabel(
        "page1Message",
        tr("<html><head/><body><p>We're delighted to welcome you among <span style=\"font-weight:600; \">3D Trelk "
           "Qor</span> users.</p></body></html>"),
        page1));
    auto* help = makeLabel(
        "label_7",
        tr("<p>If you need any help, feel free to visit the <span style=\" font-weight:600;\">Help</span> tab on the "
           "menu. Many <span style=\" font-weight:600;\">tips and tools</span> are available to help you become a "
           "master user. </p><p>If it wasn't enough, <span style=\" font-weight:600;\">experts</span> are chatting on "
           "the dedicated 3D Trelk Qor community. Always ready to help... unless it's soccer time.</p>"),
        page1);
    help->setOpenExternalLinks(true);
    page1Layout->addWidget(help);
    page1Layout->addStretch();

    // Data collection.
    auto* page3 = new QWidget(content);
    page3->setObjectName(QStringLiteral("page3"));
    auto* page3Layout = new QVBoxLayout(page3);
    auto* dataFrame = new QFrame(page3);
    dataFrame->setObjectName(QStringLiteral("dataFrame"));
    auto* dataLayout = new QVBoxLayout(dataFrame);
    // The name page2Message ties this label to on_page2Message_linkActivated, and the href is the
    // text that slot compares. setOpenExternalLinks stays off here, because with it on QLabel
    // would open the link itself and not emit linkActivated.
    auto* explanation = makeLabel(
        "page2Message",
        tr("So we can make <b>3D Trelk Qor</b> meet your needs, we collect data on how the software is used. By "
           "allowing us to do so, you help us help you. <b>All the collected data is anonymous</b> and only concerns "
           "the software. You can change your settings at any time in the settings. To learn more about data "
           "collect, <a href=\"dataCollections\">click here</a>."),
        dataFrame);
    dataLayout->addWidget(explanation);
    dataLayout->addWidget(makeLabel("label_9", tr("We're counting on you."), dataFrame));
    // The object names of these two labels read the opposite way to their texts:
    // dataCollectionLabel carries the refusal and rejectDataCollections the agreement. The slots
    // follow the names, so swapping the names alone would reverse the user's answer.
    mOptOut = makeLabel("dataCollectionLabel",
                        tr("I do not authorize data collection, <a href=\"rejectCollection\">click here</a>."),
                        dataFrame);
    mOptIn = makeLabel("rejectDataCollections",
                       tr("We note that you don't want to activate data collection of software usage. However, you "
                          "can activate collect by <a href=\\\"a\\\">clicking here</a>."),
                       dataFrame);
    mOptIn->setStyleSheet(QStringLiteral("font-weight:bold;color:#db4437"));
    dataLayout->addWidget(mOptOut);
    dataLayout->addWidget(mOptIn);
    page3Layout->addWidget(dataFrame);
    page3Layout->addStretch();

    // Ready.
    auto* page4 = new QWidget(content);
    page4->setObjectName(QStringLiteral("page4"));
    page4->setStyleSheet(QStringLiteral("#page4{image: url(:/logo/logo/welcomeLastPage.png);}"));
    auto* page4Layout = new QVBoxLayout(page4);
    auto* ready = makeLabel("label_5", tr("Seems all is set.") + QStringLiteral("<br>") + tr(" Here you go"), page4);
    ready->setAlignment(Qt::AlignCenter);
    ready->setProperty("class", QStringList{QStringLiteral("bigFont"), QStringLiteral("textMedium")});
    page4Layout->addWidget(ready);
    page4Layout->addStretch();
    auto* credit = makeLabel("label_6", tr("Aircraft model drawn for 3DTrelk"), page4);
    credit->setStyleSheet(QStringLiteral("font-size:6pt;margin-left:40px;"));
    page4Layout->addWidget(credit);

    // The index is the page number used by showPage, not the digit in the object name: page3 is at
    // index 1 and page4 at index 2.
    mPages[0] = page1;
    mPages[1] = page3;
    mPages[2] = page4;
    for (QWidget* page : mPages)
        contentLayout->addWidget(page);
    layout->addWidget(content, 1);

    auto* footer = new QFrame(this);
    footer->setObjectName(QStringLiteral("footerFrame"));
    auto* footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(20, 12, 20, 12);
    mPrevious = new QPushButton(tr("BACK"), footer);
    mPrevious->setObjectName(QStringLiteral("previousButton"));
    mPrevious->setProperty("class", QStringLiteral("raisedButton"));
    mPrevious->setIcon(QIcon(QStringLiteral(":/icons/icons/arrow_left_white.png")));
    footerLayout->addWidget(mPrevious);
    footerLayout->addStretch();
    // In the same order as mPages, since showPage lights mSteps[i] together with mPages[i].
    const char* stepNames[3] = {"labelStep1", "labelStep3", "labelStep4"};
    for (int i = 0; i < 3; ++i) {
        mSteps[i] = makeLabel(stepNames[i], QString(), footer, false);
        footerLayout->addWidget(mSteps[i]);
    }
    footerLayout->addStretch();
    mNext = new QPushButton(footer);
    mNext->setObjectName(QStringLiteral("nextButton"));
    mNext->setProperty("class", QStringLiteral("raisedButton"));
    mNext->setMinimumSize(110, 36);
    // QPushButton draws its icon before the text by default, so the label and the arrow are laid
    // out inside the button to put the arrow on the right. The caption is therefore changed
    // through mNextLabel, not with setText on the button.
    auto* nextLayout = new QHBoxLayout(mNext);
    nextLayout->setContentsMargins(12, 0, 8, 0);
    mNextLabel = makeLabel("nextButtonLabel", tr("NEXT"), mNext, false);
    mNextLabel->setStyleSheet(
        QStringLiteral("#nextButtonLabel{color:\"white\";font-size:11pt}\n#nextButtonLabel:disabled{color:rgba(0,0,0,97);}"));
    auto* arrow = makeLabel("label_2", QString(), mNext, false);
    arrow->setPixmap(QPixmap(QStringLiteral(":/icons/icons/arrow_right_white.png")));
    nextLayout->addWidget(mNextLabel);
    nextLayout->addWidget(arrow);
    footerLayout->addWidget(mNext);
    layout->addWidget(footer);

    // Connects slots named on_object_signal to the child with that object name, so it has to run
    // after all the children exist and are named. Renaming a widget without its slot still
    // compiles but breaks the connection.
    QMetaObject::connectSlotsByName(this);
    // Hidden rather than left out, so on_closeButton_clicked keeps its sender. Hidden widgets take
    // no room in the header layout, and the title gets the full width.
    close->hide();
    placeholder->hide();
}

// The single place that changes mPage. The clamp keeps it usable as an index into the three-entry
// arrays. With mPage at 1, for example, page3 is visible, the second step is lit, the back button
// shows and the caption is NEXT.
void WelcomeDialog::showPage(int page)
{
    mPage = std::clamp(page, int(WelcomePage), int(ReadyPage));
    for (int i = 0; i < 3; ++i) {
        mPages[i]->setVisible(i == mPage);
        mSteps[i]->setPixmap(QPixmap(i == mPage ? kStepOn : kStepOff));
        mSteps[i]->setProperty("kydStepOn", i == mPage);
    }
    mPrevious->setVisible(mPage != WelcomePage);
    // Looked up in the empty context, not the class context that tr() uses, so translations of the
    // captions and titles have to be filed there.
    mNextLabel->setText(mPage == ReadyPage ? QCoreApplication::translate("", "START")
                                           : QCoreApplication::translate("", "NEXT"));
    static const char* const titles[3] = {QT_TRANSLATE_NOOP("", "WELCOME TO 3D TRELK QOR"),
                                          QT_TRANSLATE_NOOP("", "DATA COLLECTIONS AND USE"),
                                          QT_TRANSLATE_NOOP("", "START THE APP!")};
    mTitle->setText(QCoreApplication::translate("", titles[mPage]));
    mNext->setEnabled(true);
}

// Asked once the user could see the question, however the wizard ends.
void WelcomeDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (mApplication) {
        mApplication->getSettings().setValue(kAsked, true);
        // Written out at once, so the mark survives even if the application ends abruptly.
        mApplication->getSettings().sync();
    }
}

void WelcomeDialog::on_closeButton_clicked()
{
    reject();
}

// Moving on does not touch the consent: a user who clicks neither link keeps the stored value, or
// false if there is none.
void WelcomeDialog::on_nextButton_clicked()
{
    if (mPage == ReadyPage)
        accept();
    else
        showPage(mPage + 1);
}

void WelcomeDialog::on_previousButton_clicked()
{
    if (mPage > WelcomePage)
        showPage(mPage - 1);
}

// Only the link of the explanation text is followed; any other href is ignored.
void WelcomeDialog::on_page2Message_linkActivated(const QString& link)
{
    if (link != QLatin1String("dataCollections") || !mApplication)
        return;
    // The page's host is a deployment value; without one nothing opens.
    const QString host = mApplication->getGlobalSettings().value(QStringLiteral("Pages/makerHost")).toString();
    if (host.isEmpty())
        return;
    // Built from parts, so the configured value supplies the host alone while scheme, path and
    // query stay fixed.
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(host);
    url.setPath(QStringLiteral("/3d-trelk-qor-data-collection/"));
    url.setQuery(QStringLiteral(
        "utm_source=IHM&utm_medium=hyperlien&utm_campaign=Datacollection&utm_content=20000"));
    (void)KydDesktop::OpenUrl(url);
}

void WelcomeDialog::on_dataCollectionLabel_linkActivated(const QString& link)
{
    if (link == QLatin1String("rejectCollection"))
        setConsent(false);
}

// The href is not checked, as this label has a single link and any click on it means yes.
void WelcomeDialog::on_rejectDataCollections_linkActivated(const QString&)
{
    setConsent(true);
}

// Saved at the click rather than when the wizard ends, so the choice stands even if the dialog is
// then rejected. Without an application only the visible line changes.
void WelcomeDialog::setConsent(bool allowed)
{
    if (mApplication) {
        mApplication->getSettings().setValue(kSendReport, allowed);
        mApplication->getSettings().sync();
    }
    showConsentLines(allowed);
}

// The line that offers the other choice is the one shown.
void WelcomeDialog::showConsentLines(bool allowed)
{
    // With allowed true the refusal line shows and the agreement line is hidden; with false it is
    // the reverse, so each click swaps them.
    mOptOut->setVisible(allowed);
    mOptIn->setVisible(!allowed);
}

// QDialog would answer Escape with reject(), so the key is accepted and dropped here. Other keys
// keep their usual effect.
void WelcomeDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace kyd
