#pragma once

#include <QHash>
#include <QObject>
#include <QString>

class QWidget;

namespace bw {

class SettingsStore;

// Where each window stood and how big it was, kept in the settings store
// (keys beginning "Window."; the book's own keys are left alone) and given
// back when the window next opens.
class WindowPlaces : public QObject {
    Q_OBJECT
public:
    explicit WindowPlaces(SettingsStore& settings, QObject* parent = nullptr);

    // Puts `window` where it stood when it last closed under `key`; false
    // when nothing is stored (the window keeps the place it has).
    bool restore(QWidget* window, const QString& key);
    // From now on the window's place is stored under each of `keys` whenever
    // it closes or hides.
    void track(QWidget* window, const QStringList& keys);
    void save(QWidget* window, const QStringList& keys);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SettingsStore& settings_;
    QHash<QObject*, QStringList> tracked_;
};

} // namespace bw
