/*
 * Lets the user or code pick an integer on a bounded scale. A value set outside the bounds shifts
 * them, whereas new bounds clamp the value; the Private setters do the same without signals. Pixel
 * geometry follows the last rendering, so it means little before the widget has a size.
 */
#pragma once

#include <QColor>
#include <QIcon>
#include <QWidget>

class QPixmap;

// Frame ruler: a scale of the values lower..upper with a draggable marker.
class PixelRuler : public QWidget
{
    Q_OBJECT
public:
    explicit PixelRuler(QWidget* parent = nullptr);
    ~PixelRuler() override;

    int value() const { return m_value; }
    int lowerBound() const { return m_lower; }
    int upperBound() const { return m_upper; }
    // Zero until the scale is first rendered.
    double pixelsPerValue() const { return m_pixelsPerValue; }
    double labelWidth() const { return m_labelWidth; }
    int markerWidth() const { return m_markerWidth; }
    // Null until the scale was drawn once.
    const QPixmap* scalePicture() const { return m_scale; }

    // Marker geometry, in widget coordinates.
    double valueCentre(int value) const;
    int markerLeft(int value) const;
    int valueAt(int x) const;

    void resetBounds();
    QSize sizeHint() const override;

signals:
    void valueChanged(int value);
    void minMaxBoundChanged(int lower, int upper);

public slots:
    void setValue(int value);
    void setValuePrivate(int value);
    void setMinMaxBound(int lower, int upper);
    void setMinMaxBoundPrivate(int lower, int upper);

protected:
    // Must run after each change of bounds, since it recomputes the pixel scale as well as the
    // picture.
    void renderScale(int w, int t);
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void applyValue(int value, bool notify);
    void applyBounds(int lower, int upper, bool notify);
    void takeValueAt(int x);
    QRect markerArea(int value) const;

    // Owned; replaced only when a wider one is needed, so it can be wider than the widget.
    QPixmap* m_scale = nullptr;
    int m_value = 0;
    int m_lower = 0;
    int m_upper = 99;
    QColor m_background{56, 77, 101};
    QColor m_baselineColour{Qt::white};
    QColor m_majorColour{Qt::darkGray};
    QColor m_minorColour{Qt::gray};
    QColor m_labelColour{Qt::lightGray};
    // Half of this, rounded down, is the margin before the first value.
    int m_markerWidth = 13;
    int m_baselinePenWidth = 1;
    int m_majorPenWidth = 1;
    int m_minorPenWidth = 1;
    QIcon m_marker;
    double m_pixelsPerValue = 0.0;
    // This starting value serves sizeHint() until a rendering measures the font.
    double m_labelWidth = 15.0;
};
