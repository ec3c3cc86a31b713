#pragma once

#include <QWidget>

class QTimer;

namespace mx {

// The transfer animation: a sheet of paper flies from one folder to the other while data flows,
// and stands still otherwise. Drawn here, no picture files.
class TransferAnimation : public QWidget {
    Q_OBJECT
public:
    explicit TransferAnimation(QWidget* parent = nullptr);

    void setRunning(bool running);
    bool isRunning() const;
    int frame() const { return m_frame; }

    static constexpr int FrameCount = 16;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer* m_timer;
    int m_frame = 0;
};

} // namespace mx
