// The styles a user picks from the Window menu: the dark one darkens every standard widget
// with its text kept readable, the light one brings the light palette back.
#include "tests/app/shell/application/app_test_env.h"

#include "app/shell/feedback/ytstatusbar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

using apptest::app;

namespace {

double luminance(const QColor& c)
{
    // Undoes the sRGB curve, which is straight near black and a power above that. A channel of 0.5
    // becomes about 0.21, so a mid grey is clearly on the light side of 0.1.
    auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    // The weights add up to 1, so black gives 0 and white 1, with green counting most.
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// A grabbed widget: its most frequent colour and the contrast of the pixel farthest from it
// (the cores of the glyphs).
struct Look {
    QColor background;
    // Stays 0 for an image without pixels, which then fails the readability check.
    double textContrast = 0;
};

// Needs two passes over the counted colours, because contrast can be measured only once the most
// frequent colour is known to be the background.
Look lookOf(const QImage& image)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000u];
    QRgb most = 0;
    int best = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > best) {
            best = it.value();
            most = it.key();
        }
    Look look;
    look.background = QColor(most);
    // Takes the maximum because the smoothed edges of glyphs lie between text and background and
    // would pull an average down.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        look.textContrast = std::max(look.textContrast, YTStatusBar::contrastRatio(QColor(it.key()), look.background));
    return look;
}

// A settings-like dialog with one of each input, a take list, a message box and a menu.
struct Widgets {
    // Owns the inputs, buttons and tree: they are made without a parent and get this one when the
    // layouts take them. They are therefore never deleted by hand.
    QDialog dialog;
    QLineEdit* edit = new QLineEdit(QStringLiteral("Take 12"));
    QComboBox* combo = new QComboBox;
    QSpinBox* spin = new QSpinBox;
    QCheckBox* check = new QCheckBox(QStringLiteral("Loop playback"));
    QPushButton* enabled = new QPushButton(QStringLiteral("Apply"));
    // Has the same caption as the enabled button, so pictures of the two differ by state and not
    // by text.
    QPushButton* disabled = new QPushButton(QStringLiteral("Apply"));
    QTreeWidget* tree = new QTreeWidget;
    QMessageBox box{QMessageBox::Information, QStringLiteral("Export"), QStringLiteral("The take was exported.")};
    QMenu menu;

    Widgets()
    {
        combo->addItems({QStringLiteral("120 Hz"), QStringLiteral("60 Hz")});
        spin->setRange(0, 500);
        spin->setValue(120);
        disabled->setEnabled(false);
        // Neither is the dialog's default, which the style tints with the highlight.
        for (QPushButton* b : {enabled, disabled})
            b->setAutoDefault(false);
        tree->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Frames")});
        for (const char* name : {"walk", "run", "jump"})
            new QTreeWidgetItem(tree, {QLatin1String(name), QStringLiteral("1200")});
        auto* layout = new QVBoxLayout(&dialog);
        for (QWidget* w : {static_cast<QWidget*>(edit), static_cast<QWidget*>(combo), static_cast<QWidget*>(spin),
                 static_cast<QWidget*>(check)})
            layout->addWidget(w);
        auto* buttons = new QHBoxLayout;
        buttons->addWidget(enabled);
        buttons->addWidget(disabled);
        layout->addLayout(buttons);
        layout->addWidget(tree);
        dialog.resize(360, 420);
        dialog.show();
        box.show();
        menu.addAction(QStringLiteral("Open..."));
        menu.addAction(QStringLiteral("Export BVH..."));
        menu.addSeparator();
        menu.addAction(QStringLiteral("Settings..."));
        // The menu is never shown, so the style and the size that showing would bring are applied
        // by hand before it is grabbed.
        menu.ensurePolished();
        menu.resize(menu.sizeHint());
    }
};

TEST(Styles, EachStyleShowsTheStandardWidgetsInItsColoursWithReadableText)
{
    // Dark comes twice, so the switch back from light is tested as well as the first switch.
    const struct {
        const char* name;
        int theme;
        bool dark;
    } styles[] = {{"dark", 0, true}, {"light", 1, false}, {"dark again", 0, true}};
    for (const auto& style : styles) {
        SCOPED_TRACE(style.name);
        app()->setTheme(style.theme);
        Widgets w;
        // The tree is checked through its header and its viewport, since those child widgets paint
        // the titles and the items.
        const struct {
            const char* name;
            QWidget* widget;
        } rows[] = {
            {"dialog", &w.dialog},
            {"line edit", w.edit},
            {"combo box", w.combo},
            {"spin box", w.spin},
            {"check box", w.check},
            {"push button", w.enabled},
            {"tree header", w.tree->header()},
            {"tree items", w.tree->viewport()},
            {"message box", &w.box},
            {"menu", &w.menu},
        };
        for (const auto& row : rows) {
            SCOPED_TRACE(row.name);
            const QPalette& p = row.widget->palette();
            // The roles are asked of each widget, because an input field and a button fill
            // themselves from different palette entries.
            const QColor back = p.color(row.widget->backgroundRole()), text = p.color(row.widget->foregroundRole());
            // Comparing two booleans tests both directions: a grey of 45 per channel has luminance
            // 0.026 and passes only as dark, one of 240 has about 0.87 and passes only as light.
            EXPECT_EQ(luminance(back) < 0.1, style.dark) << back.name().toStdString();
            // 4.5 to 1 is the usual WCAG minimum for text of normal size.
            EXPECT_GE(YTStatusBar::contrastRatio(text, back), 4.5)
                << text.name().toStdString() << " on " << back.name().toStdString();
            // A style can paint other colours than the palette names, so both checks are repeated
            // on the drawn pixels.
            const Look look = lookOf(row.widget->grab().toImage());
            EXPECT_EQ(luminance(look.background) < 0.1, style.dark) << look.background.name().toStdString();
            EXPECT_GE(look.textContrast, 4.5) << look.background.name().toStdString();
        }
        // The main window's status bar in the style's colours, its warnings readable on it.
        const YTStatusBar* bar = apptest::window()->statusBarWidget();
        const QColor barBack = bar->palette().color(bar->backgroundRole());
        EXPECT_EQ(luminance(barBack) < 0.1, style.dark) << barBack.name().toStdString();
        EXPECT_GE(YTStatusBar::contrastRatio(bar->typeColour(1), barBack), 4.5) << barBack.name().toStdString();
        // A disabled button is drawn differently, its text fainter.
        const QImage on = w.enabled->grab().toImage(), off = w.disabled->grab().toImage();
        EXPECT_NE(on, off);
        // Disabled text is only compared with enabled text; it need not reach 4.5 itself.
        EXPECT_LT(lookOf(off).textContrast, lookOf(on).textContrast);
    }
}

}  // namespace
