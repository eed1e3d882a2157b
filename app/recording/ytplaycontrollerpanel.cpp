/*
 * Drives playback of an opened recording from a row of buttons, a range slider, a frame ruler and
 * a rate box. User input goes down to the PlayController singleton through the on_... slots, and
 * the player's state comes back through PlayControllerCallBack as queued signals that set the
 * button checks, tooltips and frame display. The play range is kept here in m_rangeStart and
 * m_rangeEnd, both inclusive, and is also handed to the player and the ruler. slotFileOpen has to
 * run before the transport is usable, since it sets the range from the frame count and enables the
 * buttons; slotFileClose disables the panel again.
 */
#include "app/recording/ytplaycontrollerpanel.h"

#include "app/recording/playcontrollercallback.h"
#include "app/shell/keyarea.h"
#include "app/shell/widgets/pixelruler.h"
#include "app/shell/widgets/qwidgetex.h"
#include "app/shell/widgets/qwtrangeslider.h"
#include "zucore/solver/coresolver.h"
#include "zucore/solver/playcontroller.h"

#include "resources/recording/recording_resources.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

using zucore::solver::CoreSolver;
using zucore::solver::PlayController;

namespace {

// In live mode the transport slots and applyRate return at once, and slotRangeChanged stores the
// new range without moving or restarting the player.
bool pcpIsLive()
{
    return CoreSolver::instance().runningMode() == CoreSolver::ModeLive;
}

// The name is functional: connectSlotsByName binds a button to on_<name>_clicked, and
// registerShortcuts finds it by the same name. Because the button is checkable, a click flips its
// check before the slot runs, so the play buttons get their true state later from the player's
// notifications.
QPushButton* pcpButton(QWidget* parent, const char* name, int w, int h)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setCheckable(true);
    b->setFixedSize(w, h);
    return b;
}

// One shortcut: the object name of the button to click, a Qt key code with its modifier in one
// int, and an untranslated title that is looked up in the "QObject" context.
struct PcpShortcut
{
    const char* button;
    int key;
    const char* title;
};

// Default keys of the transport buttons, Ctrl with an arrow, Home, End or Page Up.
const PcpShortcut kPcpShortcuts[] = {
    {"Button_Play", 0x05000013, QT_TRANSLATE_NOOP("QObject", "Play forward")},
    {"Button_Playback", 0x05000015, QT_TRANSLATE_NOOP("QObject", "Play backward")},
    {"Button_Next", 0x05000014, QT_TRANSLATE_NOOP("QObject", "Step forward")},
    {"Button_Previous", 0x05000012, QT_TRANSLATE_NOOP("QObject", "Step backward")},
    {"Button_First", 0x05000010, QT_TRANSLATE_NOOP("QObject", "First frame")},
    {"Button_Last", 0x05000011, QT_TRANSLATE_NOOP("QObject", "Last frame")},
    {"Button_Repeat", 0x05000016, QT_TRANSLATE_NOOP("QObject", "Loop toggle")},
};

}  // namespace

// The order matters: buildForm creates and names the widgets that connectSlotsByName, the connects
// and registerShortcuts depend on. The transport buttons and the slider start disabled and wait
// for slotFileOpen.
YTPlayControllerPanel::YTPlayControllerPanel(QWidget* parent)
    : QWidget(parent)
{
    initRecordingResources();
    buildForm();
    // Binds the on_<objectName>_<signal> slots, so renaming a widget or one of these slots
    // silently breaks the link.
    QMetaObject::connectSlotsByName(this);
    keyarea::mark(this);  // the contact keys act at the play head from here

    m_callback = new PlayControllerCallBack(this);
    // Queued, so these slots run from the event loop after the player call that caused them has
    // returned, never in the middle of a click handler that is still issuing commands.
    connect(m_callback, &PlayControllerCallBack::sigFileOpen, this, &YTPlayControllerPanel::slotFileOpen, Qt::QueuedConnection);
    connect(m_callback, &PlayControllerCallBack::sigFileClose, this, &YTPlayControllerPanel::slotFileClose, Qt::QueuedConnection);
    connect(m_callback, &PlayControllerCallBack::sigPlay, this, &YTPlayControllerPanel::slotPlay, Qt::QueuedConnection);
    connect(m_callback, &PlayControllerCallBack::sigReversePlay, this, &YTPlayControllerPanel::slotReversePlay,
            Qt::QueuedConnection);
    connect(m_callback, &PlayControllerCallBack::sigPause, this, &YTPlayControllerPanel::slotPause, Qt::QueuedConnection);
    connect(m_callback, &PlayControllerCallBack::sigStop, this, &YTPlayControllerPanel::slotStop, Qt::QueuedConnection);
    connect(m_callback, &PlayControllerCallBack::sigPlaying, this, &YTPlayControllerPanel::slotPlaying, Qt::QueuedConnection);
    connect(m_pixRuler, &PixelRuler::valueChanged, this, &YTPlayControllerPanel::slotGaugeValueChanged);
    connect(m_slider, &QwtRangeSlider::rangechanged, this, &YTPlayControllerPanel::slotRangeChanged);

    registerShortcuts();

    m_repeat->setChecked(false);
    m_first->setToolTip(tr("First Frame"));
    m_previous->setToolTip(tr("Previous Frame"));
    m_playback->setToolTip(tr("Play Back"));
    m_play->setToolTip(tr("Play"));
    m_next->setToolTip(tr("Next Frame"));
    m_last->setToolTip(tr("End Frame"));

    // The rate slot is already connected, so index changes here reach applyRate. Filling the list
    // first and then choosing index 3 leaves the player at 1x, unless it is in live mode.
    m_rate->setCurrentIndex(-1);
    for (const char* text : {QT_TR_NOOP("1/10"), QT_TR_NOOP("1/5"), QT_TR_NOOP("1/2"), QT_TR_NOOP("1x"), QT_TR_NOOP("2x"),
                             QT_TR_NOOP("5x"), QT_TR_NOOP("10x")})
        m_rate->addItem(tr(text));
    m_rate->setCurrentIndex(3);

    m_rangeStart = 0;
    m_rangeEnd = 100;

    m_slider->setMinimumHeight(28);
    m_slider->setOrientation(Qt::Horizontal);
    m_slider->setScalePosition(0);
    m_slider->setTrough(true);
    m_slider->setGroove(false);
    m_slider->setScale(0.0, 100.0);
    m_slider->setTotalSteps(10);
    m_slider->setSingleSteps(1);
    m_slider->setHandleSize(QSize(30, 40));
    m_slider->setStepAlignment(false);
    m_slider->setBorderWidth(0);
    m_slider->adjustSize();
    m_slider->setEnabled(false);

    // The contact editor comes from the UI manager; adding it to the grid makes it a child of
    // m_contactEdit. Without an application, a manager or a widget, that row stays empty and the
    // rest of the panel works as usual.
    ZUApplication* app = ZUApplication::instance();
    QObject* editor = app && app->uiManager() ? app->uiManager()->contactEditWidget() : nullptr;
    if (auto* w = qobject_cast<QWidget*>(editor)) {
        if (w->layout()) w->layout()->setContentsMargins(0, 0, 0, 0);
        auto* grid = new QGridLayout(m_contactEdit);
        grid->setHorizontalSpacing(0);
        grid->setVerticalSpacing(4);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->addWidget(w);
        m_contactEdit->show();
    }

    m_pixRuler->hide();
    m_pixRuler->setEnabled(false);
    for (QPushButton* b : {m_first, m_previous, m_playback, m_play, m_next, m_last}) b->setEnabled(false);
    setEnabled(true);
}

// The callback is deleted first, while the panel's widgets still exist, instead of being left to
// the child cleanup of QObject.
YTPlayControllerPanel::~YTPlayControllerPanel()
{
    delete m_callback;
    m_callback = nullptr;
    ZUApplication* app = ZUApplication::instance();
    QObject* editor = app && app->uiManager() ? app->uiManager()->contactEditWidget() : nullptr;
    if (auto* w = qobject_cast<QWidget*>(editor)) {
        // The editor belongs to its own module and outlives the panel.
        w->hide();
        // Unparenting is what keeps the editor alive: as a child of m_contactEdit it would be
        // deleted together with the panel.
        w->setParent(nullptr);
    }
}

// Builds three rows inside one container: the ruler, the host for the contact editor, and the
// slider with the controls to its right. The object names set here are used for slot binding and
// lookup, so they must stay in step with the slot names and kPcpShortcuts.
void YTPlayControllerPanel::buildForm()
{
    setObjectName(QStringLiteral("playcontrollerpanel"));
    resize(641, 72);
    setMinimumSize(0, 0);
    setWindowTitle(QStringLiteral("playcontrollerpanel"));

    auto* outer = new QGridLayout(this);
    outer->setObjectName(QStringLiteral("gridLayout_2"));
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* container = new QWidgetEx(this);
    container->setObjectName(QStringLiteral("widget"));
    outer->addWidget(container, 1, 0);

    auto* grid = new QGridLayout(container);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(4);
    grid->setContentsMargins(4, 4, 4, 4);

    m_pixRuler = new PixelRuler(container);
    m_pixRuler->setObjectName(QStringLiteral("m_pixRuler"));
    grid->addWidget(m_pixRuler, 0, 0);

    m_contactEdit = new QWidget(container);
    m_contactEdit->setObjectName(QStringLiteral("m_contactEdit"));
    grid->addWidget(m_contactEdit, 1, 0);

    auto* row = new QHBoxLayout;
    row->setObjectName(QStringLiteral("horizontalLayout_7"));
    row->setSpacing(4);
    m_slider = new QwtRangeSlider(container);
    m_slider->setObjectName(QStringLiteral("d_sliderRange"));
    // Stretch 1 gives the slider the spare width; the buttons, rate box and frame field have fixed
    // sizes.
    row->addWidget(m_slider, 1);

    auto* controls = new QHBoxLayout;
    controls->setObjectName(QStringLiteral("horizontalLayout_3"));
    controls->setSpacing(0);
    auto* transport = new QHBoxLayout;
    transport->setObjectName(QStringLiteral("horizontalLayout"));
    transport->setSpacing(0);
    transport->setContentsMargins(20, 0, 20, 0);
    m_first = pcpButton(container, "Button_First", 49, 30);
    m_previous = pcpButton(container, "Button_Previous", 49, 30);
    m_playback = pcpButton(container, "Button_Playback", 69, 30);
    m_play = pcpButton(container, "Button_Play", 69, 30);
    m_next = pcpButton(container, "Button_Next", 49, 30);
    m_last = pcpButton(container, "Button_Last", 49, 30);
    for (QPushButton* b : {m_first, m_previous, m_playback, m_play, m_next, m_last}) transport->addWidget(b);
    controls->addLayout(transport);

    auto* extra = new QHBoxLayout;
    extra->setObjectName(QStringLiteral("horizontalLayout_2"));
    extra->setSpacing(30);
    m_repeat = pcpButton(container, "Button_Repeat", 32, 30);
    m_rate = new QComboBox(container);
    m_rate->setObjectName(QStringLiteral("comboBox_Rate"));
    m_rate->setFixedSize(69, 22);
    m_frame = new QLineEdit(container);
    m_frame->setObjectName(QStringLiteral("lineEdit_FrameTime"));
    m_frame->setFixedSize(81, 22);
    m_frame->setReadOnly(true);
    m_frame->setDragEnabled(false);
    m_frame->setText(QStringLiteral("0"));
    extra->addWidget(m_repeat);
    extra->addWidget(m_rate);
    extra->addWidget(m_frame);
    controls->addLayout(extra);
    row->addLayout(controls);
    grid->addLayout(row, 2, 0);
}

// Relies on buildForm having named the buttons; a name that is not found is skipped, and without a
// UI manager nothing is registered.
void YTPlayControllerPanel::registerShortcuts()
{
    ZUApplication* app = ZUApplication::instance();
    ZUUIManager* ui = app ? app->uiManager() : nullptr;
    if (!ui) return;
    for (const PcpShortcut& s : kPcpShortcuts) {
        QPushButton* button = findChild<QPushButton*>(QLatin1String(s.button));
        if (!button) continue;
        ShortcutItem item;
        // Going through click() gives the key the same path as the mouse, and Qt ignores click()
        // on a disabled button, so the keys have no effect while the transport is off.
        item.action = [button] { button->click(); };
        item.contextWidget = ui->mainWindow();
        const char* title = s.title;
        // Translated when asked for, not at registration, so the title follows a later language
        // change.
        item.title = [title] { return QCoreApplication::translate("QObject", title); };
        item.keyCode = s.key;
        ui->addShortcut(item);
    }
}

// The table runs parallel to the texts added in the constructor: index 2 is "1/2" and gives 0.5.
// An index outside 0 to 6, such as -1 for no selection, gives normal speed.
float YTPlayControllerPanel::rateOfIndex(int index)
{
    static const float rates[7] = {0.1f, 0.2f, 0.5f, 1.0f, 2.0f, 5.0f, 10.0f};
    return index >= 0 && index < 7 ? rates[index] : 1.0f;
}

// The player's own frame: the shown one lags behind it by the queued progress.
int YTPlayControllerPanel::position() const
{
    return PlayController::instance().state() == PlayController::NoFile ? m_pixRuler->value()
                                                                        : PlayController::instance().playingPosition();
}

// ---- transport ---------------------------------------------------------------------------

void YTPlayControllerPanel::on_Button_First_clicked()
{
    if (pcpIsLive()) return;
    PlayController& pc = PlayController::instance();
    pc.pause(true);
    pc.setPlayingPosition(m_rangeStart);
}

// The jump to the range end comes after the stop, so it is the last position given to the player.
void YTPlayControllerPanel::on_Button_Last_clicked()
{
    if (pcpIsLive()) return;
    PlayController& pc = PlayController::instance();
    pc.pause(true);
    pc.stop(true);
    pc.setPlayingPosition(m_rangeEnd);
}

// Steps up to the range end without wrapping: with an end of 99, frame 98 moves to 99 and frame 99
// stays.
void YTPlayControllerPanel::on_Button_Next_clicked()
{
    if (pcpIsLive()) return;
    PlayController& pc = PlayController::instance();
    if (position() < m_rangeEnd) pc.setPlayingPosition(pc.playingPosition() + 1);
}

void YTPlayControllerPanel::on_Button_Previous_clicked()
{
    if (pcpIsLive()) return;
    PlayController& pc = PlayController::instance();
    const int p = pc.playingPosition();
    if (p > m_rangeStart) pc.setPlayingPosition(p - 1);
}

// Toggles between play and pause. Reverse play is paused before the direction changes. At or past
// the range end it starts over: with a range of 10 to 50, pressing play on frame 50 begins at 10.
void YTPlayControllerPanel::on_Button_Play_clicked()
{
    if (pcpIsLive()) return;
    PlayController& pc = PlayController::instance();
    const int state = pc.state();
    if (state == PlayController::Playing) {
        pc.pause(true);
        return;
    }
    if (state == PlayController::ReversePlaying) pc.pause(true);
    if (position() >= m_rangeEnd) pc.setPlayingPosition(m_rangeStart);
    pc.play(true);
}

// Mirror of the forward case: at or before the range start it jumps to the end first, so with a
// range of 10 to 50, frame 10 continues backward from 50.
void YTPlayControllerPanel::on_Button_Playback_clicked()
{
    if (pcpIsLive()) return;
    PlayController& pc = PlayController::instance();
    const int state = pc.state();
    if (state == PlayController::ReversePlaying) {
        pc.pause(true);
        return;
    }
    if (state == PlayController::Playing) pc.pause(true);
    if (position() <= m_rangeStart) pc.setPlayingPosition(m_rangeEnd);
    pc.reversePlay(true);
}

// The new value comes from the player, not from the button, whose check the click has already
// flipped; setChecked then makes the two agree.
void YTPlayControllerPanel::on_Button_Repeat_clicked()
{
    PlayController& pc = PlayController::instance();
    const bool loop = !pc.isLoop();
    m_repeat->setChecked(loop);
    pc.setLoop(loop);
}

void YTPlayControllerPanel::on_comboBox_Rate_currentIndexChanged(int index)
{
    applyRate(index);
}

void YTPlayControllerPanel::applyRate(int index)
{
    if (pcpIsLive()) return;
    PlayController::instance().setSpeed(rateOfIndex(index));
}

// ---- play range --------------------------------------------------------------------------

void YTPlayControllerPanel::slotGaugeValueChanged(int value)
{
    PlayController::instance().setPlayingPosition(value);
}

// Clamps the band to the recording, publishes it to ruler, player and members, then brings the
// play head inside. With m_lastFrame at 99, a band of 120 to 150 becomes 99 to 99.
void YTPlayControllerPanel::slotRangeChanged(int low, int high)
{
    if (low > high) {
        qDebug() << "warning ==> YTPlayControllerPanel range l > h "
                 << "l :" << low << "h :" << high;
        std::swap(low, high);
    }
    low = std::max(low, 0);
    high = std::min(high, m_lastFrame);
    if (low > high) low = high;  // a band wholly past the recording
    m_pixRuler->setMinMaxBoundPrivate(low, high);
    PlayController& pc = PlayController::instance();
    pc.setPlayRange(low, high);
    m_rangeStart = low;
    m_rangeEnd = high;
    if (pcpIsLive()) return;
    // The state is read before the pause, because it decides whether playback resumes, and in
    // which direction, once the head has moved.
    const int s = pc.state();
    pc.pause(true);
    // A frame outside the new range moves to its nearer end.
    const int p = position();
    if (p <= low)
        pc.setPlayingPosition(low);
    else if (p >= high)
        pc.setPlayingPosition(high);
    if (s == PlayController::Playing)
        pc.play(true);
    else if (s == PlayController::ReversePlaying)
        pc.reversePlay(true);
}

// Sets the scale before spreading the band over all of it, so a new or closed recording starts
// with nothing cut off.
void YTPlayControllerPanel::resetSlider(int lower, int upper)
{
    m_slider->setScale(double(lower), double(upper));
    m_slider->setLowFraction(0.0);
    m_slider->setHighFraction(1.0);
}

// ---- notifications -----------------------------------------------------------------------

void YTPlayControllerPanel::slotFileOpen(int total)
{
    PlayController& pc = PlayController::instance();
    const bool frames = total > 0;
    const int last = frames ? total - 1 : 0;
    m_rangeStart = 0;
    m_rangeEnd = m_lastFrame = last;
    pc.setPlayRange(0, last);
    m_pixRuler->setMinMaxBoundPrivate(0, last);
    m_pixRuler->setValue(0);
    resetSlider(0, last);
    m_playback->setChecked(false);
    m_playback->setToolTip(tr("Play Back"));
    m_play->setChecked(false);
    m_play->setToolTip(tr("Play"));
    setEnabled(true);
    // A recording without frames has nothing to play: its transport stays off.
    for (QPushButton* b : {m_first, m_previous, m_playback, m_play, m_next, m_last}) b->setEnabled(frames);
    m_repeat->setEnabled(true);
    m_rate->setEnabled(true);
    m_frame->setEnabled(true);
    m_pixRuler->setEnabled(true);
    m_slider->setEnabled(frames);
    m_pixRuler->update();
}

// Returns the display to its idle 0 to 100 scale and disables the whole panel until slotFileOpen
// enables it. Looping is switched off in the player too, so it does not carry over to the next
// recording.
void YTPlayControllerPanel::slotFileClose()
{
    m_lastFrame = 0;
    m_pixRuler->setMinMaxBoundPrivate(0, 100);
    m_pixRuler->setValuePrivate(0);
    m_frame->setText(QStringLiteral("0"));
    resetSlider(0, 100);
    setEnabled(false);
    PlayController& pc = PlayController::instance();
    if (pc.isLoop()) {
        m_repeat->setChecked(false);
        pc.setLoop(false);
    }
}

void YTPlayControllerPanel::slotPlaying(int frame, int)
{
    m_pixRuler->setValuePrivate(frame);
    m_frame->setText(QString::number(frame));
}

// Changes tooltips only; the checks are set by the callers. The button of the running direction
// offers "Pause", and in other states both show their plain names.
void YTPlayControllerPanel::showPlayState(int state)
{
    m_play->setToolTip(state == PlayController::Playing ? tr("Pause") : tr("Play"));
    m_playback->setToolTip(state == PlayController::ReversePlaying ? tr("Pause") : tr("Play Back"));
}

void YTPlayControllerPanel::slotPlay()
{
    m_play->setChecked(true);
    m_playback->setChecked(false);
    showPlayState(PlayController::Playing);
    // The rate is sent again at each start, in both directions, since a rate picked during live
    // mode was dropped by applyRate.
    applyRate(m_rate->currentIndex());
}

void YTPlayControllerPanel::slotReversePlay()
{
    m_play->setChecked(false);
    m_playback->setChecked(true);
    showPlayState(PlayController::ReversePlaying);
    applyRate(m_rate->currentIndex());
}

void YTPlayControllerPanel::slotPause()
{
    m_play->setChecked(false);
    m_playback->setChecked(false);
    showPlayState(PlayController::Paused);
}

void YTPlayControllerPanel::slotStop()
{
    slotPause();
}

void YTPlayControllerPanel::OnLanguageChanged()
{
    m_first->setToolTip(tr("First frame"));
    m_previous->setToolTip(tr("Previous Frame"));
    m_playback->setToolTip(tr("Play Back"));
    m_next->setToolTip(tr("Next Frame"));
    m_last->setToolTip(tr("End Frame"));
    // Play and Playback depend on the current state, so their texts are rebuilt from it; otherwise
    // a language change during playback would lose the "Pause" tooltip.
    showPlayState(PlayController::instance().state());
    emit sig_onTranslate();
}
