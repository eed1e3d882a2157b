/*
 * Paints a still background, a centred text and a turning picture, driven by a timer that advances
 * the angle and asks for a repaint. The Cancel button lives in a button box whose hidden state is
 * the only record of whether cancelling is offered. Mouse and Escape both end in the box's
 * rejected signal, which withdraws the offer before reporting it.
 */
#include "app/shell/feedback/hintsearchingsensors.h"

#include "app/shell/languagemanager.h"
#include "app/shell/shellcontext.h"
#include "resources/feedback/feedback_resources.h"

#include <QBitmap>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimerEvent>

// Only kind 2 has a picture per language; other kinds ignore the code.
QString HintSearchingSensors::backgroundPathFor(int kind, const QString& languageCode)
{
    if (kind == 2) {
        return languageCode == QLatin1String("zh_cn")
                   ? QStringLiteral(":/pic/resources/pic/Searching_steady_zh_cn.png")
                   : QStringLiteral(":/pic/resources/pic/Searching_steady.png");
    }
    return QStringLiteral(":/pic/resources/pic/Searching.png");
}

HintSearchingSensors::HintSearchingSensors(QWidget* parent, const QString& text, int kind)
    : QWidget(parent), m_text(text)
{
    initFeedbackResources();
    QString code;
    if (LanguageManager* languages = shellContext().languageManager)
        code = languages->currentLanguageCode();
    m_backgroundPath = backgroundPathFor(kind, code);
    m_background = QPixmap(m_backgroundPath);
    m_spinner = QPixmap(QStringLiteral(":/pic/resources/pic/Searching2.png"));

    if (!m_background.isNull()) {
        resize(m_background.size());
        setMask(m_background.mask());
    } else {
        // Without the picture, the window takes the size that the fixed coordinates in
        // paintEvent() are laid out for: their centre is 125, 125.
        resize(250, 250);
    }
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setWindowModality(Qt::WindowModal);
    // At 20 degrees per tick of 100 ms, a full turn takes 18 ticks, about 1.8 seconds.
    m_timer = startTimer(100, Qt::CoarseTimer);

    // Below the text and inside the picture's outline, so the mask keeps it whole. The
    // platform's own Cancel text (translated with the other standard buttons).
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("searchingCancel"));
    buttons->setCenterButtons(true);
    buttons->setGeometry(75, 150, 100, 28);
    m_cancel = buttons->button(QDialogButtonBox::Cancel);
    // Without focus on the button, Escape goes to the overlay's own keyPressEvent().
    m_cancel->setFocusPolicy(Qt::NoFocus);
    connect(buttons, &QDialogButtonBox::rejected, this, [this] {
        if (!isCancelOffered())
            return;
        // Withdrawn before the signal, so a slot already sees no offer and one offer yields one
        // request.
        setCancelOffered(false);
        emit cancelRequested();
    });
    buttons->hide();
}

void HintSearchingSensors::setCancelOffered(bool offered)
{
    // The parent window is disabled while the overlay is up, and with it this window: a
    // window may be enabled all the same, and the overlay then takes its Cancel (the
    // parent stays blocked by the modality).
    if (offered)
        setEnabled(true);
    if (QWidget* buttons = m_cancel ? m_cancel->parentWidget() : nullptr)
        buttons->setVisible(offered);
}

bool HintSearchingSensors::isCancelOffered() const
{
    const QWidget* buttons = m_cancel ? m_cancel->parentWidget() : nullptr;
    // Tests the box's own hidden flag, not isVisible(), which would be false while the overlay
    // itself is not yet shown.
    return buttons && !buttons->isHidden();
}

void HintSearchingSensors::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && isCancelOffered()) {
        m_cancel->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

HintSearchingSensors::~HintSearchingSensors() = default;

void HintSearchingSensors::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timer) {
        QWidget::timerEvent(event);
        return;
    }
    m_angle += 20.0;
    update();
}

void HintSearchingSensors::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(0, 0, m_background);
    QFont font;
    font.setPointSize(10);
    p.setFont(font);
    p.setPen(QColor(196, 218, 237));
    // Drawn before the painter is turned, so the text stays upright.
    p.drawText(QRect(51, 51, 148, 148), Qt::AlignCenter, m_text);
    // Moves the origin to the window's centre, so the rotation pivots there; a 250 by 250 picture
    // drawn at -125, -125 has its middle on that pivot.
    p.translate(125, 125);
    p.rotate(m_angle);
    p.drawPixmap(-125, -125, m_spinner);
}
