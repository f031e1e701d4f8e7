#pragma once

#include <QStringListModel>

namespace bw {

// The player roster: names (List3, shown), unique ids (List4, hidden) and user
// ids (List5, hidden), kept in step index by index, in order of arrival. Rows go
// into all three lists or into none. The window shows the models directly, so
// there is one copy of the data.
class Roster {
public:
    void append(const QString& name, const QString& uniqueId, const QString& userId);
    void removeAt(int row);
    int count() const { return names_.rowCount(); }
    QString name(int row) const;
    QString uniqueId(int row) const;
    QString userId(int row) const;

    QStringListModel* names() { return &names_; }
    QStringListModel* uniqueIds() { return &uniqueIds_; }
    QStringListModel* userIds() { return &userIds_; }

private:
    QStringListModel names_, uniqueIds_, userIds_;
};

// Appends one row at the end of a string list model.
void appendRow(QStringListModel& model, const QString& text);
QString rowText(const QStringListModel& model, int row);

} // namespace bw
