/*
 * Shows two clickable pictures, each of which plays a clip on a view laid over it. Mouse events
 * reach the labels' event filter, which swaps pictures on hover and toggles the clip on a press.
 * At most one clip plays, recorded in playing_, with -1 for none. A second click, the other
 * option, the clip's end, a change of player and destruction all go through stopClip, which puts
 * the picture back.
 */
#include "app/tools/compass/videowidget.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include "app/tools/compass/clipplayer.h"
#include "resources/wizard/wizard_resources.h"

VideoWidget::VideoWidget(QWidget* parent)
    : QWidget(parent)
    , first_(new QLabel(this))
    , second_(new QLabel(this))
    , caption1_(new QLabel(this))
    , caption2_(new QLabel(this))
    , text_(new QLabel(this))
    , ownPlayer_(new MediaClipPlayer)
    , player_(ownPlayer_)
    , view1_(new ClipView(first_))
    , view2_(new ClipView(second_))
{
    initCompassWizardResources();
    setObjectName(QStringLiteral("VideoWidget"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    int column = 0;
    for (QLabel* label : {first_, second_}) {
        label->setObjectName(column == 0 ? QStringLiteral("label_video1") : QStringLiteral("label_video2"));
        label->setFixedSize(222, 221);
        label->setPixmap(QPixmap(picture(column, false)));
        label->setCursor(Qt::PointingHandCursor);
        label->installEventFilter(this);
        ClipView* view = column == 0 ? view1_ : view2_;
        view->setGeometry(0, 0, 222, 221);
        // The view covers the whole label, so without this it would take the hover and press
        // events the filter waits for.
        view->setAttribute(Qt::WA_TransparentForMouseEvents);
        grid->addWidget(label, 0, column, Qt::AlignHCenter);
        ++column;
    }
    column = 0;
    for (QLabel* caption : {caption1_, caption2_}) {
        caption->setStyleSheet(QStringLiteral("font: 9pt \"Cambria\";"));
        caption->setAlignment(Qt::AlignCenter);
        grid->addWidget(caption, 1, column++);
    }
    layout->addLayout(grid);
    text_->setStyleSheet(QStringLiteral("font: 13pt \"Calibri\";"));
    text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(text_);
    connect(player_, &ClipPlayer::finished, this, &VideoWidget::stopClip);
    retranslate();
}

VideoWidget::~VideoWidget()
{
    // The player lets go of the views' surfaces before they go.
    stopClip();
    // Only the player made here is deleted; one given to setPlayer stays with its owner.
    delete ownPlayer_;
}

void VideoWidget::setPlayer(ClipPlayer* player)
{
    // Stops the old player while player_ still points to it. The disconnect then keeps its later
    // signals from ending a clip of the new one.
    stopClip();
    disconnect(player_, nullptr, this, nullptr);
    player_ = player;
    connect(player_, &ClipPlayer::finished, this, &VideoWidget::stopClip);
}

void VideoWidget::retranslate()
{
    caption1_->setText(tr("Option 1"));
    caption2_->setText(tr("Option 2"));
    text_->setText(tr("You need to rotate the Sorbel module like the videos \nshowing above during the next "
                      "calibration step."));
}

// Options count from 0 and files from 1: option 1 under the mouse gives rotate2_1.png.
QString VideoWidget::picture(int option, bool hover)
{
    return QStringLiteral(":/wizard/resources/wizard/rotate%1%2.png")
        .arg(option + 1)
        .arg(hover ? QStringLiteral("_1") : QString());
}

QString VideoWidget::clipPath(int option)
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/CalibratePosture%1.mov").arg(option + 1);
}

void VideoWidget::toggleOption(int option)
{
    if (option != 0 && option != 1)
        return;
    // Read before stopClip resets playing_. A click on option 1 while 0 plays switches clips; a
    // second click on 1 only stops it.
    const bool again = playing_ == option;
    stopClip();
    if (again)
        return;
    playing_ = option;
    ClipView* view = clipView(option);
    view->open();
    player_->play(clipPath(option), view->surface());
}

void VideoWidget::stopClip()
{
    if (playing_ < 0)
        return;
    const int option = playing_;
    // Cleared before stop(), so if the player reports finished from within it, the nested call
    // returns at once.
    playing_ = -1;
    player_->stop();
    clipView(option)->clear();
    // No Enter event comes for a pointer already resting on the label, so the hover picture is
    // chosen here.
    optionLabel(option)->setPixmap(QPixmap(picture(option, optionLabel(option)->underMouse())));
}

void VideoWidget::onStopVideo()
{
    stopClip();
    hide();
    // stopClip may have set the hover picture, so both are reset for the next time the page is
    // shown.
    first_->setPixmap(QPixmap(picture(0, false)));
    second_->setPixmap(QPixmap(picture(1, false)));
}

bool VideoWidget::eventFilter(QObject* watched, QEvent* event)
{
    const int option = watched == first_ ? 0 : watched == second_ ? 1 : -1;
    if (option >= 0) {
        auto* label = static_cast<QLabel*>(watched);
        if (event->type() == QEvent::Enter)
            label->setPixmap(QPixmap(picture(option, true)));
        else if (event->type() == QEvent::Leave)
            label->setPixmap(QPixmap(picture(option, false)));
        else if (event->type() == QEvent::MouseButtonPress)
            toggleOption(option);
    }
    // The event is passed on, not swallowed, so the labels still handle it themselves.
    return QWidget::eventFilter(watched, event);
}
