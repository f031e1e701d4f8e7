#pragma once

// The about box window: a small black tool window whose timer ticks the
// animation onto an off-screen canvas that is never erased, so every text keeps
// changing colour in place and a covered part of the window shows again after
// the next tick.

#include "about/aboutmodel.h"

#include <QImage>
#include <QWidget>

class QTimer;

namespace bw {

class AboutBox : public QWidget {
    Q_OBJECT
public:
    static constexpr int twipsPerPixel = 15;

    // The box stands on its own: pass no parent so that it can stay open after
    // the console window has closed (the program then ends when it closes).
    // The generator and clock must outlive the box.
    AboutBox(Random& random, Clock& clock, QWidget* parent = nullptr);

    // Opens the box with a fresh layout, or brings it to the front when it is
    // already open.
    void showAbout();

    AboutModel& model() { return model_; }
    const AboutModel& model() const { return model_; }
    const QImage& canvas() const { return canvas_; }
    QTimer* timer() const { return timer_; }

public slots:
    // One animation step onto the canvas; the box's timer calls it.
    void tick();

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void clearCanvas();

    Random& random_;
    Clock& clock_;
    AboutModel model_;
    QImage canvas_;
    QTimer* timer_;
};

} // namespace bw
