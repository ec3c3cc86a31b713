#pragma once

#include <QImage>
#include <QLabel>

namespace mx {

// A picture stretched over its control, like a stretched image of the skin.
class SkinImage : public QLabel {
    Q_OBJECT
public:
    explicit SkinImage(QWidget* parent = nullptr);
    void setPicture(const QImage& picture);
};

// An image button: the down picture while the left button is held, then the up picture; the
// owner puts a state picture back after the click (a toggled button stays down).
class SkinButton : public SkinImage {
    Q_OBJECT
public:
    explicit SkinButton(QWidget* parent = nullptr);

    void setPictures(const QImage& up, const QImage& down);
    void showUp() {
        setPicture(m_up);
        m_downShown = false;
    }
    void showDown() {
        setPicture(m_down);
        m_downShown = true;
    }
    void showState(bool down) { down ? showDown() : showUp(); }
    bool downShown() const { return m_downShown; }

Q_SIGNALS:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QImage m_up;
    QImage m_down;
    bool m_downShown = false;
};

// Moves a window while the left button drags one of the watched controls (its title bar).
class TitleDrag : public QObject {
    Q_OBJECT
public:
    explicit TitleDrag(QWidget* window);
    void watch(QWidget* control) { control->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_window;
    bool m_dragging = false;
    QPoint m_dragStart; // global position of the last move
};

// A title bar picture widened to size: its first keptLeft columns (the logo) keep their shape,
// scaled only as much as the height is, and the rest is stretched to fill the width. A picture
// that is not widened is simply scaled.
QImage stretchKeepingLeft(const QImage& picture, const QSize& size, int keptLeft);

// The transparent colour key: the parts of the window whose skin pictures have this colour become
// see-through. Off removes the mask.
void applyColourKey(QWidget* window, bool on, const QColor& colour,
                    const QList<QPair<QImage, QRect>>& pictures);

} // namespace mx
