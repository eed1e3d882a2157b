#include "app/shell/feedback/hintsearchingsensors.h"

#include "app/shell/languagemanager.h"
#include "app/shell/shellcontext.h"
#include "resources/feedback/feedback_resources.h"

#include <QBitmap>
#include <QPainter>
#include <QTimerEvent>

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
        resize(250, 250);
    }
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setWindowModality(Qt::WindowModal);
    m_timer = startTimer(100, Qt::CoarseTimer);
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
    p.drawText(QRect(51, 51, 148, 148), Qt::AlignCenter, m_text);
    p.translate(125, 125);
    p.rotate(m_angle);
    p.drawPixmap(-125, -125, m_spinner);
}
