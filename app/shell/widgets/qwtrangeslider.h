#pragma once

#include <qwt_abstract_slider.h>

#include <QRect>
#include <QSize>
#include <memory>

class QwtScaleDraw;

// Range selector on a Qwt scale: a trough with a band whose ends or middle the
// user drags; a double-click toggles between the full range and the chosen one.
class QwtRangeSlider : public QwtAbstractSlider
{
    Q_OBJECT
    Q_PROPERTY(Qt::Orientation orientation READ orientation WRITE setOrientation)
    Q_PROPERTY(int scalePosition READ scalePosition WRITE setScalePosition)
    Q_PROPERTY(bool trough READ hasTrough WRITE setTrough)
    Q_PROPERTY(bool groove READ hasGroove WRITE setGroove)
    Q_PROPERTY(QSize handleSize READ handleSize WRITE setHandleSize)
    Q_PROPERTY(int borderWidth READ borderWidth WRITE setBorderWidth)
    Q_PROPERTY(int spacing READ spacing WRITE setSpacing)

public:
    enum ScalePosition { NoScale = 0, LeadingScale = 1, TrailingScale = 2 };

    explicit QwtRangeSlider(QWidget* parent = nullptr);
    ~QwtRangeSlider() override;

    Qt::Orientation orientation() const;
    void setOrientation(Qt::Orientation orientation);
    int scalePosition() const;
    void setScalePosition(int position);
    bool hasTrough() const;
    void setTrough(bool on);
    bool hasGroove() const;
    void setGroove(bool on);
    QSize handleSize() const;
    void setHandleSize(const QSize& size);
    int borderWidth() const;
    void setBorderWidth(int width);
    int spacing() const;
    void setSpacing(int spacing);

    const QwtScaleDraw* scaleDraw() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Where the trough is drawn, and the band in widget coordinates.
    QRect sliderRect() const;
    QRect bandRect() const;
    // The chosen range as parts of the slider's length, and as reported values.
    double lowFraction() const { return m_low; }
    double highFraction() const { return m_high; }
    // Move the handles to parts of the length (clamped to 0..1); no signal.
    void setLowFraction(double f) { m_low = f < 0.0 ? 0.0 : f > 1.0 ? 1.0 : f; update(); }
    void setHighFraction(double f) { m_high = f < 0.0 ? 0.0 : f > 1.0 ? 1.0 : f; update(); }
    int lowValue() const;
    int highValue() const;
    int rangeState() const { return m_rangeState; }
    static constexpr int minimumBandWidth() { return 56; }

signals:
    void rangechanged(int low, int high);

protected:
    bool isScrollPosition(const QPoint& pos) const override;
    double scrolledTo(const QPoint& pos) const override;
    void scaleChange() override;

    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QwtScaleDraw* scaleDrawRw();
    QSize effectiveHandleSize() const;
    int borderInUse() const;
    void layoutSlider(bool updateGeometry);
    void updateScaleAlignment();
    void reportRange();

    struct SliderData;
    std::unique_ptr<SliderData> d;

    double m_low = 0.0;
    double m_high = 1.0;
    double m_savedLow = 0.0;
    double m_savedHigh = 1.0;
    bool m_dragging = false;
    QPoint m_pressPos;
    QRect m_pressBand;
    int m_rangeState = 0;
    mutable int m_mouseOffset = 0;
};
