/*
 * Shows one question at a time with its background and LED, and sends the question's text to the
 * log by signal. The page knows nothing of the decision tree: the wizard calls showQuestion for
 * each step, and the page remembers the source text and context so that onTranslate can redo them.
 * Pictures and movies are borrowed from TroubleShootObj, which must outlive the page.
 */
#include "app/tools/troubleshoot/troubleshootpage.h"

#include "app/tools/troubleshoot/troubleshootobj.h"
#include "zusdk/zuapplication.h"
#include "zusdk/zuuimanager.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMovie>
#include <QVBoxLayout>

namespace troubleshootpage_detail {
constexpr int kWarningBox = 2;
}

TroubleShootPage::TroubleShootPage(TroubleShootObj* obj, QWidget* parent, const char* context,
    const char* firstQuestion, const char* firstLed, const char* firstBackground, int ledHeight)
    : QWidget(parent)
    , obj_(obj)
    , background_(new QLabel(this))
    , led_(new QLabel(this))
    , question_(new QLabel(this))
    , context_(context)
    , firstQuestion_(firstQuestion)
    , firstLed_(firstLed)
    , firstBackground_(firstBackground)
{
    background_->setObjectName(QStringLiteral("background"));
    background_->setFixedSize(600, 360);
    background_->setStyleSheet(QStringLiteral("background: #2a2d32;"));
    background_->setAlignment(Qt::AlignCenter);
    background_->move(0, 0);
    // The background is in no layout, so it must be put at the bottom of the stack or it would
    // cover the LED and the question.
    background_->lower();
    led_->setObjectName(QStringLiteral("led"));
    led_->setFixedSize(420, ledHeight);
    led_->setStyleSheet(QStringLiteral("background: #2a2d32;"));
    led_->setAlignment(Qt::AlignCenter);
    question_->setObjectName(QStringLiteral("question"));
    question_->setWordWrap(true);
    question_->setAlignment(Qt::AlignCenter);
    question_->setStyleSheet(QStringLiteral("background: #2a2d32; color: #e8ecef;"));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(31);
    layout->addWidget(led_, 0, Qt::AlignTop | Qt::AlignHCenter);
    layout->addWidget(question_, 0, Qt::AlignBottom);
}

void TroubleShootPage::showQuestion(
    const char* context, const char* question, const QString& background, bool ledIsMovie, const char* ledName)
{
    // Only the pointers are kept, so callers must pass strings that outlive the page, such as
    // literals or the decision tables.
    currentContext_ = context;
    currentQuestion_ = question;
    // The movie belongs to the library and would go on running after the label lets go of it.
    if (QMovie* old = led_->movie())
        old->stop();
    led_->setMovie(nullptr);
    led_->clear();
    bool ledShown = false;
    if (ledName) {
        const QString name = QString::fromLatin1(ledName);
        if (ledIsMovie) {
            if (QMovie* movie = obj_->movie(name)) {
                led_->setMovie(movie);
                movie->start();
                ledShown = true;
            }
        } else if (const QPixmap* pic = obj_->picture(name)) {
            led_->setPixmap(*pic);
            ledShown = true;
        }
    }
    // A name the library does not know hides the LED just as a null name does.
    led_->setVisible(ledShown);
    const QString text = QCoreApplication::translate(context, question);
    question_->setText(text);
    question_->show();
    Q_EMIT sig_setLogText(text);
    // An unknown name leaves the previous background in place.
    if (const QPixmap* pic = obj_->picture(background))
        background_->setPixmap(*pic);
}

void TroubleShootPage::showFirstQuestion()
{
    showQuestion(context_, firstQuestion_, QString::fromLatin1(firstBackground_), true, firstLed_);
}

void TroubleShootPage::warn(const QString& text)
{
    // With no application or UI manager the warning is dropped silently.
    if (ZUApplication* app = ZUApplication::instance()) {
        if (ZUUIManager* ui = app->uiManager())
            ui->messageBox(text, troubleshootpage_detail::kWarningBox, this);
    }
}

void TroubleShootPage::onTranslate()
{
    // Null until the first showQuestion, when there is nothing to translate yet.
    if (currentQuestion_)
        question_->setText(QCoreApplication::translate(currentContext_, currentQuestion_));
}
