#pragma once
// A decision page of the trouble-shooter: a background picture, an LED picture or movie and
// the question. Shows questions and writes them to the log; the wizard decides which.
#include <QString>
#include <QWidget>

class QLabel;
class TroubleShootObj;

class TroubleShootPage : public QWidget
{
    Q_OBJECT
public:
    // The page's first question, in source form.
    const char* firstQuestion() const { return firstQuestion_; }
    const char* context() const { return context_; }

    // Shows `question` (source form, translated in `context`) over the background picture
    // `background`, with the LED movie or picture `ledName` (null: LED hidden); writes the
    // question to the log.
    void showQuestion(
        const char* context, const char* question, const QString& background, bool ledIsMovie, const char* ledName);
    // The first question with its pictures.
    void showFirstQuestion();
    // A warning box over the page.
    void warn(const QString& text);

    QLabel* questionLabel() const { return question_; }
    QLabel* ledLabel() const { return led_; }
    QLabel* backgroundLabel() const { return background_; }
    QString currentSource() const { return QString::fromUtf8(currentQuestion_); }

Q_SIGNALS:
    void sig_setLogText(QString line);
    void sig_sendMail(QString message);

public Q_SLOTS:
    // Re-translates the question on show.
    void onTranslate();

protected:
    TroubleShootPage(TroubleShootObj* obj, QWidget* parent, const char* context, const char* firstQuestion,
        const char* firstLed, const char* firstBackground, int ledHeight);

    TroubleShootObj* obj_;
    QLabel* background_;
    QLabel* led_;
    QLabel* question_;

private:
    const char* context_;
    const char* firstQuestion_;
    const char* firstLed_;
    const char* firstBackground_;
    const char* currentContext_ = nullptr;
    const char* currentQuestion_ = nullptr;
};
