#include "session/roster.h"

namespace bw {

void appendRow(QStringListModel& model, const QString& text) {
    const int row = model.rowCount();
    model.insertRows(row, 1);
    model.setData(model.index(row), text);
}

QString rowText(const QStringListModel& model, int row) {
    return model.data(model.index(row), Qt::DisplayRole).toString();
}

void Roster::append(const QString& name, const QString& uniqueId, const QString& userId) {
    appendRow(names_, name);
    appendRow(uniqueIds_, uniqueId);
    appendRow(userIds_, userId);
}

void Roster::removeAt(int row) {
    if (row < 0 || row >= count())
        return;
    names_.removeRows(row, 1);
    uniqueIds_.removeRows(row, 1);
    userIds_.removeRows(row, 1);
}

QString Roster::name(int row) const {
    return rowText(names_, row);
}
QString Roster::uniqueId(int row) const {
    return rowText(uniqueIds_, row);
}
QString Roster::userId(int row) const {
    return rowText(userIds_, row);
}

} // namespace bw
