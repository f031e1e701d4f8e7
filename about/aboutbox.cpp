#include "about/aboutbox.h"
#include "about/aboutobjectnames.h"
#include "platform/qtplatform.h"

#include <QCloseEvent>
#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QHideEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>

namespace bw {

namespace {

constexpr int clientWidthPx = AboutModel::clientWidth / AboutBox::twipsPerPixel;   // 312
constexpr int clientHeightPx = AboutModel::clientHeight / AboutBox::twipsPerPixel; // 213

// Draws the model's texts onto the canvas: twips to pixels, the text's top at
// y, no background behind it. The canvas clips what runs past its edges.
class PainterCanvas final : public AboutCanvas {
public:
    explicit PainterCanvas(QPainter& painter)
        : painter_(painter), ascent_(painter.fontMetrics().ascent()) {}

    void drawText(const QString& text, int x, int y, int red, int green, int blue) override {
        painter_.setPen(QColor(red, green, blue));
        painter_.drawText(
            QPoint(x / AboutBox::twipsPerPixel, y / AboutBox::twipsPerPixel + ascent_), text);
    }

private:
    QPainter& painter_;
    int ascent_;
};

} // namespace

AboutBox::AboutBox(Random& random, Clock& clock, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      random_(random), clock_(clock), timer_(new QTimer(this)) {
    setObjectName(QLatin1String(aboutNames::aboutBox));
    setWindowTitle(QStringLiteral("About"));
    setFixedSize(clientWidthPx, clientHeightPx);
    // Closing only hides the box: the model (and with it brightness and fade)
    // lives on for the next opening.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // An open about box keeps the program running after the console has gone.
    setAttribute(Qt::WA_QuitOnClose, true);
    // The canvas covers every pixel, so Qt need not clear behind it.
    setAttribute(Qt::WA_OpaquePaintEvent, true);

    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);

    setFont(courierFont());

    timer_->setObjectName(QLatin1String(aboutNames::animationTimer));
    timer_->setInterval(1);
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, &AboutBox::tick);

    clearCanvas();
}

void AboutBox::clearCanvas() {
    const qreal dpr = devicePixelRatioF();
    canvas_ = QImage(QSize(clientWidthPx, clientHeightPx) * dpr, QImage::Format_RGB32);
    canvas_.setDevicePixelRatio(dpr);
    // Point sizes on the canvas must come out as they would on the window.
    canvas_.setDotsPerMeterX(qRound(logicalDpiX() / 0.0254));
    canvas_.setDotsPerMeterY(qRound(logicalDpiY() / 0.0254));
    canvas_.fill(Qt::black);
}

void AboutBox::showAbout() {
    if (isVisible()) {
        raise();
        activateWindow();
        return;
    }
    clearCanvas();
    show();
    update();
    model_.load(random_, clock_);
    timer_->start();
    activateWindow();
}

void AboutBox::tick() {
    {
        QPainter painter(&canvas_);
        painter.setFont(font());
        PainterCanvas target(painter);
        model_.tick(target);
    }
    update();
}

void AboutBox::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.drawImage(QPoint(0, 0), canvas_);
}

void AboutBox::closeEvent(QCloseEvent* event) {
    timer_->stop();
    event->accept();
}

void AboutBox::hideEvent(QHideEvent* event) {
    if (!event->spontaneous())
        timer_->stop();
    QWidget::hideEvent(event);
}

} // namespace bw
