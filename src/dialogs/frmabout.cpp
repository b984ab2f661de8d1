#include "dialogs/frmabout.h"

#include "ui/twips.h"
#include "ui/windowtitle.h"

#include "dialogs/makerlinks.h"

#include <QDesktopServices>
#include <QFont>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <utility>

namespace chiplore {

namespace {

// Shows a label as a link: dark blue and underlined.
void SetLinkStyle(QLabel* label)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(0, 0, 128));
    label->setPalette(palette);
    QFont font = label->font();
    font.setUnderline(true);
    label->setFont(font);
    label->setCursor(Qt::PointingHandCursor);
}

}  // namespace

bool DesktopUrlOpener(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

QUrl frmAbout::MailUrl()
{
    return QUrl(QStringLiteral("mailto:") + QLatin1String(MakerMailAddress)
                + QStringLiteral("?Subject=Chiplore"));
}

QUrl frmAbout::HomepageUrl()
{
    return QUrl(QLatin1String(MakerHomepage));
}

frmAbout* frmAbout::Open(QWidget* mainWindow, UrlOpener opener)
{
    auto* dialog = new frmAbout(mainWindow, std::move(opener));
    dialog->show();
    return dialog;
}

frmAbout::frmAbout(QWidget* mainWindow, UrlOpener opener)
    : OwnerDialog(mainWindow, Sizing::Fixed), m_opener(std::move(opener))
{
    setObjectName(QStringLiteral("frmAbout"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString());
    BuildControls();

    DisableMainWindow();
}

void frmAbout::BuildControls()
{
    const Twips twips(m_mainWindow);

    Frame1 = new QGroupBox(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    twips.place(Frame1, 120, 0, 3015, 2295);

    auto label = [&](const char* name, const QString& text, int left, int top, int width,
                     int height) {
        auto* created = new QLabel(text, Frame1);
        created->setObjectName(QLatin1String(name));
        twips.place(created, left, top, width, height);
        return created;
    };
    Label16 = label("Label16", QStringLiteral("Chiplore"), 240, 240, 2655, 495);
    Label16->setFont(QFont(QStringLiteral("Arial"), 18));
    Label11 = label("Label11", tr("version %1").arg(QStringLiteral(CHIPLORE_VERSION)), 360, 600,
                    1095, 255);
    Label14 = label("Label14", tr("Email:"), 240, 1320, 615, 255);
    Label10 = label("Label10", QLatin1String(MakerMailAddress), 840, 1320, 1575, 255);
    Label13 = label("Label13", tr("Homepage:"), 240, 1560, 855, 255);
    Label9 = label("Label9", QLatin1String(MakerHomepage), 1200, 1560, 1575, 255);
    Label12 = label("Label12", tr("This program is freeware"), 240, 1920, 1935, 255);

    for (QLabel* link : {Label10, Label9}) {
        SetLinkStyle(link);
        // Tab reaches each link, and Return or Space opens it.
        link->setFocusPolicy(Qt::TabFocus);
        link->installEventFilter(this);
    }

    Command1 = new QPushButton(tr("Close"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setDefault(true);
    twips.place(Command1, 120, 2520, 3015, 375);
    // Esc reaches reject() through QDialog, so Close is the cancel button too.
    connect(Command1, &QPushButton::clicked, this, &QDialog::reject);
    setTabOrder(Label10, Label9);
    setTabOrder(Label9, Command1);

    // The places are drawn for a narrow system font. With a wider or higher
    // one a label grows to its text, a link moves clear of its caption, a
    // line of labels that would run into the one above moves down, and the
    // frame, the button and the dialog grow by what the frame then lacks.
    for (QLabel* each : Frame1->findChildren<QLabel*>()) {
        const QSize hint = each->sizeHint();
        each->resize(std::max(each->width(), hint.width()),
                     std::max(each->height(), hint.height()));
    }
    const int gap = twips.px(60);
    for (auto [caption, link] : {std::pair{Label14, Label10}, std::pair{Label13, Label9}})
        link->move(std::max(link->x(), caption->x() + caption->width() + gap), link->y());
    const QList<QList<QLabel*>> lines = {
        {Label16}, {Label11}, {Label14, Label10}, {Label13, Label9}, {Label12}};
    int below = 0;  // the bottom of the line above
    int down = 0;   // how far the lines so far have moved
    for (const QList<QLabel*>& line : lines) {
        int top = line.first()->y() + down;
        top = std::max(top, below);
        down = top - line.first()->y();
        for (QLabel* each : line) {
            each->move(each->x(), top);
            below = std::max(below, top + each->height());
        }
    }
    int extra = 0;
    for (QLabel* each : Frame1->findChildren<QLabel*>())
        extra = std::max(extra, each->x() + each->width() + twips.px(240) - Frame1->width());
    const int taller = std::max(0, below + twips.px(120) - Frame1->height());
    Frame1->resize(Frame1->width() + extra, Frame1->height() + taller);
    Command1->setGeometry(Command1->x(), Command1->y() + taller, Command1->width() + extra,
                          std::max(Command1->height(), Command1->sizeHint().height()));
    setFixedSize(twips.px(3270) + extra,
                 twips.px(3045) + taller + (Command1->height() - twips.px(375)));
}

bool frmAbout::eventFilter(QObject* watched, QEvent* event)
{
    const bool isLink = watched == Label10 || watched == Label9;
    if (isLink && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        // A link with the focus shows it as a selection does.
        auto* link = static_cast<QLabel*>(watched);
        const bool focused = event->type() == QEvent::FocusIn;
        QPalette palette = link->palette();
        palette.setColor(QPalette::WindowText,
                         focused ? palette.color(QPalette::HighlightedText) : QColor(0, 0, 128));
        palette.setColor(QPalette::Window, palette.color(QPalette::Highlight));
        link->setAutoFillBackground(focused);
        link->setPalette(palette);
    }
    if (isLink && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter
            || key->key() == Qt::Key_Space) {
            if (watched == Label10)
                Label10_Click();
            else
                Label9_Click();
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonRelease && (watched == Label10 || watched == Label9)) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const auto* link = static_cast<QLabel*>(watched);
        if (mouse->button() == Qt::LeftButton
            && link->rect().contains(mouse->position().toPoint())) {
            if (watched == Label10)
                Label10_Click();
            else
                Label9_Click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmAbout::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Return closes the dialog at first, and does not open a link.
    Command1->setFocus(Qt::OtherFocusReason);
    // The caption is empty, and the title bar shows nothing either.
    ClearTitleBar(this);
}

void frmAbout::Label10_Click()
{
    // Nothing to tell the user when no mail program takes the address.
    if (m_opener)
        m_opener(MailUrl());
}

void frmAbout::Label9_Click()
{
    if (m_opener)
        m_opener(HomepageUrl());
}

}  // namespace chiplore
