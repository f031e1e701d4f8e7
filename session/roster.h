#pragma once

#include <QStringList>
#include <QStringListModel>

namespace bw {

// The player roster: names (the list the console shows), unique ids and user
// ids (lists it keeps hidden), kept in step index by index, in order of arrival. Rows go
// into all three lists or into none. The window shows the models directly; the
// roster also keeps plain copies, so finding a player never goes through the
// models, and a hostile log cannot make it grow past kMaxRows.
class Roster {
public:
    // A GoldSrc server holds at most 32 players and a few proxies.
    static constexpr int kMaxRows = 256;

    // False, and nothing added, when the roster is full.
    bool append(const QString& name, const QString& uniqueId, const QString& userId);
    void removeAt(int row);
    // Replaces every row at once, keeping at most kMaxRows.
    void replaceAll(const QStringList& names, const QStringList& uniqueIds,
                    const QStringList& userIds);
    void setName(int row, const QString& name);
    void setUniqueId(int row, const QString& uniqueId);
    void setUserId(int row, const QString& userId);
    void clear();

    int count() const { return static_cast<int>(names_.size()); }
    bool isFull() const { return count() >= kMaxRows; }
    QString name(int row) const { return names_.value(row); }
    QString uniqueId(int row) const { return uniqueIds_.value(row); }
    QString userId(int row) const { return userIds_.value(row); }
    // The first row with this user id, or -1; an empty id matches nothing.
    int findUserId(const QString& userId) const;
    // The first row listed by name alone (no user id yet) that names this
    // player, or -1.
    int findUnidentified(const QString& name) const;

    QStringListModel* names() { return &namesModel_; }
    QStringListModel* uniqueIds() { return &uniqueIdsModel_; }
    QStringListModel* userIds() { return &userIdsModel_; }

private:
    QStringList names_, uniqueIds_, userIds_;
    QStringListModel namesModel_, uniqueIdsModel_, userIdsModel_;
};

// Whether a name the open engine's status table gave (its colour codes
// removed, as in every answer of that engine) names the player a log line
// calls `logged` (colour codes and all).
bool sameListedName(const QString& logged, const QString& listed);

// Appends one row at the end of a string list model.
void appendRow(QStringListModel& model, const QString& text);
QString rowText(const QStringListModel& model, int row);

} // namespace bw
