#include "app/windowplaces.h"

#include "platform/settingsstore.h"

#include <QEvent>
#include <QWidget>

namespace bw {

WindowPlaces::WindowPlaces(SettingsStore& settings, QObject* parent)
    : QObject(parent), settings_(settings) {}

bool WindowPlaces::restore(QWidget* window, const QString& key) {
    const QString stored = settings_.read(key, QString());
    if (stored.isEmpty())
        return false;
    // Qt's own record of a window's place also puts back a maximised state
    // and moves a window whose screen has gone onto one that is there.
    return window->restoreGeometry(QByteArray::fromBase64(stored.toLatin1()));
}

void WindowPlaces::track(QWidget* window, const QStringList& keys) {
    if (!tracked_.contains(window)) {
        window->installEventFilter(this);
        connect(window, &QObject::destroyed, this,
                [this](QObject* gone) { tracked_.remove(gone); });
    }
    tracked_.insert(window, keys);
}

void WindowPlaces::save(QWidget* window, const QStringList& keys) {
    const QString place = QString::fromLatin1(window->saveGeometry().toBase64());
    for (const QString& key : keys)
        settings_.write(key, place);
    settings_.sync();
}

bool WindowPlaces::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Hide) {
        const auto it = tracked_.constFind(watched);
        auto* window = qobject_cast<QWidget*>(watched);
        if (it != tracked_.cend() && window && window->isWindow())
            save(window, *it);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace bw
