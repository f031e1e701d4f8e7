#include "session/roster.h"

#include "wire/text.h"

namespace bw {

void appendRow(QStringListModel& model, const QString& text) {
    const int row = model.rowCount();
    model.insertRows(row, 1);
    model.setData(model.index(row), text);
}

QString rowText(const QStringListModel& model, int row) {
    return model.data(model.index(row), Qt::DisplayRole).toString();
}

bool Roster::append(const QString& name, const QString& uniqueId, const QString& userId) {
    if (isFull())
        return false;
    names_ << name;
    uniqueIds_ << uniqueId;
    userIds_ << userId;
    appendRow(namesModel_, name);
    appendRow(uniqueIdsModel_, uniqueId);
    appendRow(userIdsModel_, userId);
    return true;
}

void Roster::removeAt(int row) {
    if (row < 0 || row >= count())
        return;
    names_.removeAt(row);
    uniqueIds_.removeAt(row);
    userIds_.removeAt(row);
    namesModel_.removeRows(row, 1);
    uniqueIdsModel_.removeRows(row, 1);
    userIdsModel_.removeRows(row, 1);
}

void Roster::replaceAll(const QStringList& names, const QStringList& uniqueIds,
                        const QStringList& userIds) {
    const qsizetype n =
        std::min({names.size(), uniqueIds.size(), userIds.size(), qsizetype(kMaxRows)});
    names_ = names.mid(0, n);
    uniqueIds_ = uniqueIds.mid(0, n);
    userIds_ = userIds.mid(0, n);
    namesModel_.setStringList(names_);
    uniqueIdsModel_.setStringList(uniqueIds_);
    userIdsModel_.setStringList(userIds_);
}

void Roster::setName(int row, const QString& name) {
    if (row < 0 || row >= count() || names_[row] == name)
        return;
    names_[row] = name;
    namesModel_.setData(namesModel_.index(row), name);
}

void Roster::setUniqueId(int row, const QString& uniqueId) {
    if (row < 0 || row >= count() || uniqueIds_[row] == uniqueId)
        return;
    uniqueIds_[row] = uniqueId;
    uniqueIdsModel_.setData(uniqueIdsModel_.index(row), uniqueId);
}

void Roster::setUserId(int row, const QString& userId) {
    if (row < 0 || row >= count() || userIds_[row] == userId)
        return;
    userIds_[row] = userId;
    userIdsModel_.setData(userIdsModel_.index(row), userId);
}

void Roster::clear() {
    replaceAll({}, {}, {});
}

int Roster::findUserId(const QString& userId) const {
    if (userId.isEmpty())
        return -1;
    return static_cast<int>(userIds_.indexOf(userId));
}

int Roster::findUnidentified(const QString& name) const {
    for (int i = 0; i < count(); ++i) {
        if (userIds_[i].isEmpty() && sameListedName(name, names_[i]))
            return i;
    }
    return -1;
}

bool sameListedName(const QString& logged, const QString& listed) {
    return logged == listed || (logged.contains(u'^') && text::stripColours(logged) == listed);
}

} // namespace bw
