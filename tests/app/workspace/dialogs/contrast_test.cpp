// Every text reads against what it is drawn on, at 4.5:1 or better: the text and background
// pairs of both style sheets, and the Wi-Fi set-up wizard's texts over its pictures, in the
// dark and the light style.
#include <QApplication>
#include <QColor>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QMessageBox>
#include <QPalette>
#include <QRegularExpression>
#include <QStyle>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/workspace/candidatewizard.h"
#include "app/workspace/ssidconfirmdialog.h"
#include "resources/qss/qss_resources.h"
#include "tests/app/workspace/dialogs/dialogs_fixture.h"

namespace {

constexpr double kLeast = 4.5;

double channel(int c)
{
    const double v = c / 255.0;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& c)
{
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QString sheet(const char* name)
{
    initStyleSheetResources();
    QFile f(QStringLiteral(":/qss/resources/qss/%1.qss").arg(QLatin1String(name)));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
}

QColor colourOf(const QString& value)
{
    static const QRegularExpression rgb(QStringLiteral("rgba?\\(\\s*(\\d+)\\s*,\\s*(\\d+)\\s*,\\s*(\\d+)"));
    const QRegularExpressionMatch m = rgb.match(value);
    if (m.hasMatch())
        return QColor(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    return QColor(value.trimmed());  // "#rrggbb", names, "transparent" (invalid alpha 0)
}

struct Rule {
    QString selectors;
    QColor text;
    QColor background;
};

QList<Rule> rulesOf(const QString& qss)
{
    QString plain = qss;
    plain.remove(QRegularExpression(QStringLiteral("/\\*.*?\\*/"), QRegularExpression::DotMatchesEverythingOption));
    QList<Rule> rules;
    static const QRegularExpression block(QStringLiteral("([^{}]+)\\{([^}]*)\\}"));
    for (auto it = block.globalMatch(plain); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        Rule r;
        r.selectors = m.captured(1).simplified();
        for (const QString& decl : m.captured(2).split(QLatin1Char(';'))) {
            const QString name = decl.section(QLatin1Char(':'), 0, 0).trimmed();
            const QString value = decl.section(QLatin1Char(':'), 1).trimmed();
            if (name == QLatin1String("color"))
                r.text = colourOf(value);
            else if (name == QLatin1String("background-color") || name == QLatin1String("background"))
                r.background = colourOf(value);
        }
        rules << r;
    }
    return rules;
}

// The style's own colours where a rule names only one side: the dark sheet's window and
// text, or the light style's palette.
struct Look {
    const char* name;
    QColor text;
    QColor window;
};

Look lookOf(const char* name)
{
    if (QLatin1String(name) == QLatin1String("dark"))
        return {name, QColor(220, 224, 229), QColor(45, 48, 52)};
    const QPalette p = QApplication::style()->standardPalette();
    return {name, p.color(QPalette::WindowText), p.color(QPalette::Window)};
}

TEST(StyleContrast, EveryTextOfBothStyleSheetsReadsOnItsBackground)
{
    QStringList weak;
    for (const char* name : {"dark", "light"}) {
        const QString qss = sheet(name);
        ASSERT_FALSE(qss.isEmpty()) << name;
        const Look look = lookOf(name);
        for (const Rule& r : rulesOf(qss)) {
            // Disabled controls are exempt from the contrast rule; they are meant to recede.
            if (r.selectors.contains(QLatin1String(":disabled")) || (!r.text.isValid() && !r.background.isValid()))
                continue;
            // Sub-controls without text (handles, grooves, pages) carry no text colour.
            if (!r.text.isValid() && r.selectors.contains(QLatin1String("::")) &&
                !r.selectors.contains(QLatin1String("::item")) && !r.selectors.contains(QLatin1String("::tab")) &&
                !r.selectors.contains(QLatin1String("::section")) && !r.selectors.contains(QLatin1String("::title")))
                continue;
            if (r.background.isValid() && r.background.alpha() == 0 && !r.text.isValid())
                continue;
            // Buttons that show a picture and no text.
            if (!r.text.isValid() &&
                (r.selectors.contains(QLatin1String("#btn_float")) ||
                    r.selectors.contains(QLatin1String("#btn_close")) ||
                    r.selectors.contains(QLatin1String("#Button_"))))
                continue;
            const QColor text = r.text.isValid() ? r.text : look.text;
            const QColor back = (r.background.isValid() && r.background.alpha() > 0) ? r.background : look.window;
            const double ratio = contrast(text, back);
            if (ratio < kLeast)
                weak << QStringLiteral("%1: %2 on %3 is %4:1 (%5)")
                            .arg(QLatin1String(name), text.name(), back.name())
                            .arg(ratio, 0, 'f', 2)
                            .arg(r.selectors);
        }
    }
    EXPECT_TRUE(weak.isEmpty()) << weak.join(QLatin1Char('\n')).toStdString();
}

// The colour most of a picture's pixels in `area` have: what a text there is drawn on.
QColor groundOf(const QImage& picture, const QRect& area)
{
    QHash<QRgb, int> counts;
    const QRect inside = area.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[picture.pixel(x, y) | 0xff000000u];
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    return QColor(best);
}

class WizardContrast : public dialogstest::DialogsFixture
{
protected:
    void TearDown() override
    {
        qApp->setStyleSheet(QString());
        DialogsFixture::TearDown();
    }
    // The texts of `dialog` that sit on its picture label `picture`, checked in both styles.
    void check(QDialog* dialog, const char* picture, const QStringList& texts, QStringList* weak)
    {
        for (const char* name : {"dark", "light"}) {
            qApp->setStyleSheet(sheet(name));
            auto* pic = dialog->findChild<QLabel*>(QLatin1String(picture));
            ASSERT_NE(pic, nullptr) << picture;
            const QImage image = pic->pixmap(Qt::ReturnByValue).toImage();
            ASSERT_FALSE(image.isNull()) << picture;
            for (const QString& t : texts) {
                auto* label = dialog->findChild<QLabel*>(t);
                ASSERT_NE(label, nullptr) << t.toStdString();
                label->ensurePolished();
                const QColor text = label->palette().color(label->foregroundRole());
                const QColor back = groundOf(image, label->geometry().translated(-pic->geometry().topLeft()));
                const double ratio = contrast(text, back);
                if (ratio < kLeast)
                    *weak << QStringLiteral("%1 %2 %3: %4 on %5 is %6:1")
                                 .arg(dialog->objectName(), t, QLatin1String(name), text.name(), back.name())
                                 .arg(ratio, 0, 'f', 2);
            }
        }
    }
};

TEST_F(WizardContrast, TheWifiWizardsTextsReadOnTheirPicturesInBothStyles)
{
    QStringList weak;
    // The test's machine may have no address for the hubs; the page is checked all the same.
    prompts->expectMessage(QStringLiteral("There's no available net address!"), QMessageBox::Ok);
    candidatewizard wizard(nullptr);
    check(&wizard, "piclabel", {QStringLiteral("label_info"), QStringLiteral("label_info_note")}, &weak);
    SSIDConfirmDialog finish;
    check(&finish, "label", {QStringLiteral("label_info")}, &weak);
    EXPECT_TRUE(weak.isEmpty()) << weak.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
