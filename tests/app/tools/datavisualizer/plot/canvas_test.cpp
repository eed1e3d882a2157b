// The plot: the 600-value window and its positions, the vertical scale in both modes, the
// palette and the value label.
#include <gtest/gtest.h>

#include "app/tools/datavisualizer/ytdatavlcanvaswidget.h"

#include <qwt_legend.h>
#include <qwt_legend_label.h>
#include <qwt_scale_div.h>

#include <QSet>

#include <algorithm>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

namespace {

// The plot is fed by hand, without a decoder. addValue() puts a value in store, and addToValue()
// is the refresh that brings the shown values, the curve samples and the scale up to date, so the
// tests call it before they check.
struct DataVisualizerPlot : ::testing::Test {
    std::unique_ptr<YTDataVlCanvasWidget> plot{new YTDataVlCanvasWidget};
    void SetUp() override
    {
        plot->resize(800, 400);
        // While the refresh is stopped the plot drops values, so without this call the tests would
        // find empty curves.
        plot->startRefresh();
    }
    std::pair<double, double> leftScale() const
    {
        const QwtScaleDiv& d = plot->axisScaleDiv(QwtPlot::yLeft);
        return {d.lowerBound(), d.upperBound()};
    }
};

TEST_F(DataVisualizerPlot, NewestValueSitsAtTheRightAndTheOldestDropsOutAfter600)
{
    YTDataVlPlotItem* curve = plot->addCurve("Hips@AngleX");
    // One value more than the window holds: value 1 falls out, and 601 down to 2 remain, newest
    // first.
    for (int i = 1; i <= 601; ++i)
        plot->addValue("Hips@AngleX", i);
    plot->addToValue();
    const QVector<double> shown = plot->shownValues("Hips@AngleX");
    ASSERT_EQ(shown.size(), 600);
    EXPECT_EQ(shown.front(), 601);
    EXPECT_EQ(shown.back(), 2);
    ASSERT_EQ(curve->dataSize(), 600u);
    // Samples lie 10 apart, sample i at (599 - i) * 10, so the newest is at 5990 and the oldest at
    // 0.
    EXPECT_EQ(curve->sample(0), QPointF(5990, 601));
    EXPECT_EQ(curve->sample(599), QPointF(0, 2));
    const QwtScaleDiv& bottom = plot->axisScaleDiv(QwtPlot::xBottom);
    // The axis starts at 700, so the oldest samples of a full window, at 0 to 690, lie left of the
    // visible part, while 510 units stay free to the right of the newest.
    EXPECT_EQ(bottom.lowerBound(), 700);
    EXPECT_EQ(bottom.upperBound(), 6500);
}

TEST_F(DataVisualizerPlot, AdaptiveScaleSpansEveryCurveAndZero)
{
    // Zero always belongs to the range: 5, 7, 10 and 6 give 0 to 10, not 5 to 10. Values as tiny
    // as those in the first case count as zero, and the scale becomes -1 to 1 instead of
    // collapsing.
    struct Case {
        const char* what;
        std::vector<double> a, b;
        double low, high;
    };
    const Case cases[] = {
        {"all zero", {0.0, 0.0000005}, {-0.0000009}, -1, 1},
        {"all positive", {5, 7}, {10, 6}, 0, 10},
        {"all negative", {-3}, {-8, -1}, -8, 0},
        {"both signs over two curves", {-2, 4}, {9}, -2, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Values of the previous case would otherwise stay in the window and widen the scale of
        // this one.
        plot->removeAllCurves();
        plot->addCurve("Hips@AngleX");
        plot->addCurve("Head@AngleY");
        for (double v : c.a)
            plot->addValue("Hips@AngleX", v);
        for (double v : c.b)
            plot->addValue("Head@AngleY", v);
        plot->addToValue();
        // The comparison is exact, so the scale ends at the extremes themselves and is not rounded
        // out to even steps.
        EXPECT_EQ(leftScale(), std::make_pair(c.low, c.high));
    }
}

TEST_F(DataVisualizerPlot, WindowAndScaleFollowTheValuesOverManyRefreshes)
{
    // Batches between two refreshes, from none to more than a window; a spike early on
    // and a dip later leave the scale once they drop out of the window.
    const int batches[] = {1, 10, 0, 589, 600, 7, 1000, 3, 599, 1, 250, 0, 600, 12};
    plot->addCurve("Hips@AngleX");
    // A plain model of the window, trimmed after each value, against which the plot is compared
    // after every batch, including the empty ones that must change nothing.
    std::deque<double> window;  // newest first
    int i = 0;
    for (int n : batches) {
        for (int k = 0; k < n; ++k, ++i) {
            // Gives whole numbers from -300 to 699; 7919 shares no factor with 1000, so a value
            // comes back only after 1000 steps.
            double v = (i * 7919) % 1000 - 300;
            if (i == 5)
                v = 5000;
            // Value 1500 arrives in the batch of 1000, which covers 1207 to 2206. The window then
            // keeps 1607 to 2206, so the dip has come and gone between two refreshes and must not
            // touch the scale.
            if (i == 1500)
                v = -4000;
            plot->addValue("Hips@AngleX", v);
            window.push_front(v);
            if (window.size() > 600)
                window.pop_back();
        }
        plot->addToValue();
        SCOPED_TRACE(i);
        const QVector<double> shown = plot->shownValues("Hips@AngleX");
        ASSERT_EQ(std::vector<double>(shown.begin(), shown.end()), std::vector<double>(window.begin(), window.end()));
        EXPECT_EQ(plot->storedValues("Hips@AngleX"), shown);
        const auto extremes = std::minmax_element(window.begin(), window.end());
        // The spike of 5000 holds the upper end until the refresh after 1200 values, when the
        // window covers only 600 to 1199.
        EXPECT_EQ(leftScale(), std::make_pair(std::min(0.0, *extremes.first), std::max(0.0, *extremes.second)));
    }
}

TEST_F(DataVisualizerPlot, FixedModeKeepsTheScaleUntilAdaptiveIsChosenAgain)
{
    plot->addCurve("Hips@AngleX");
    plot->addValue("Hips@AngleX", 50);
    plot->addToValue();
    EXPECT_EQ(leftScale(), std::make_pair(0.0, 50.0));
    // The range in force at this moment, 0 to 50, is the one that is kept.
    plot->setCurveMode(YTDataVlCanvasWidget::FixedMode);
    plot->addValue("Hips@AngleX", 400);
    plot->addToValue();
    EXPECT_EQ(leftScale(), std::make_pair(0.0, 50.0));
    EXPECT_EQ(plot->shownValues("Hips@AngleX").front(), 400);  // the curve still moves
    plot->setCurveMode(YTDataVlCanvasWidget::AdaptiveMode);
    plot->addToValue();
    // Both 50 and 400 are still in the window, so the first adaptive refresh spans 0 to 400.
    EXPECT_EQ(leftScale(), std::make_pair(0.0, 400.0));
}

TEST_F(DataVisualizerPlot, ValuesWithoutACurveAreDropped)
{
    plot->addCurve("Hips@AngleX");
    plot->addValue("Head@AngleX", 1);
    plot->addValue("nonsense", 2);
    plot->addValue("", 3);
    plot->addToValue();
    EXPECT_EQ(plot->curveKeys(), QStringList{"Hips@AngleX"});
    // A value for an unknown key neither creates a curve nor lands in the one that exists.
    EXPECT_TRUE(plot->storedValues("Hips@AngleX").isEmpty());
    plot->removeCurve("Head@AngleX");  // no curve: nothing happens
    EXPECT_EQ(plot->curveKeys(), QStringList{"Hips@AngleX"});
}

TEST_F(DataVisualizerPlot, PaletteHas59ValidColoursWithFourBlueSteps)
{
    QSet<int> blues;
    for (int i = 0; i < 59; ++i) {
        const QColor c = YTDataVlCanvasWidget::paletteColor(i);
        ASSERT_TRUE(c.isValid()) << i;
        EXPECT_EQ(c.alpha(), 255);
        blues.insert(c.blue());
    }
    EXPECT_EQ(blues, QSet<int>({0, 127, 255, 191}));
    // Two exact colours pin single entries, so a palette with the same blue steps in another order
    // would fail too.
    EXPECT_EQ(YTDataVlCanvasWidget::paletteColor(3), QColor(28, 0, 191));
    EXPECT_EQ(YTDataVlCanvasWidget::paletteColor(58), QColor(113, 102, 255));
}

TEST_F(DataVisualizerPlot, EachCurveHasItsOwnColourAndTheLegendNamesThem)
{
    // Three keys share a joint and two share a channel, so a colour chosen by only one of the two
    // parts would repeat.
    const QStringList keys = {"Spine@AngleX", "Spine@AngleY", "Spine@AngleZ", "Hips@AngleX"};
    QSet<QRgb> colours;
    for (const QString& k : keys)
        colours.insert(plot->addCurve(k)->pen().color().rgb());
    EXPECT_EQ(colours.size(), keys.size());
    auto* legend = qobject_cast<QwtLegend*>(plot->legend());
    ASSERT_NE(legend, nullptr);
    plot->replot();
    QStringList named;
    for (QwtLegendLabel* l : legend->contentsWidget()->findChildren<QwtLegendLabel*>())
        named << l->text().text();
    // Both lists are sorted because the order in which the legend's labels are found does not
    // matter here.
    named.sort();
    QStringList expected = keys;
    expected.sort();
    EXPECT_EQ(named, expected);
}

TEST_F(DataVisualizerPlot, ValueLabelNamesTheComponentAndTheNewestValue)
{
    YTDataVlPlotItem* x = plot->addCurve("Hips@AngleX");
    YTDataVlPlotItem* z = plot->addCurve("Hips@AngleZ");
    // Before the first value there is nothing to name, so the label is empty.
    EXPECT_EQ(x->valueLabel(), QString());
    plot->addValue("Hips@AngleX", 1.5);
    plot->addValue("Hips@AngleZ", -2.25);
    plot->addToValue();
    EXPECT_EQ(x->valueLabel(), "( X:1.5 )");
    EXPECT_EQ(z->valueLabel(), "( Z:-2.25 )");
    // Renders the widget into a pixmap, which runs the drawing code without a visible window; the
    // picture itself is not compared.
    plot->grab();  // drawn with its labels
}

}  // namespace
