#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QTableView;

namespace bw {

class BanLists;

// A console's window on its server's ban lists: the banned ids and the
// banned addresses as two tables, Remove to lift the ban chosen, Refresh to
// read both again. It shows what BanLists reads and says how a read ended.
class BansWindow : public QWidget {
    Q_OBJECT
public:
    BansWindow(BanLists& lists, const QString& serverName, QWidget* parent = nullptr);

    // Opens the window (or raises it) and reads the lists again.
    void showAndRefresh();
    QString statusText() const;

private:
    void removeChosen();
    void updateControls();

    BanLists& lists_;
    QTableView* ids_;
    QTableView* addresses_;
    QLabel* idsNote_;
    QLabel* status_;
    QPushButton* remove_;
    QPushButton* refresh_;
    // The table the operator chose from last.
    QTableView* chosen_ = nullptr;
};

} // namespace bw
