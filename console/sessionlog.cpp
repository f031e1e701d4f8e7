#include "console/sessionlog.h"

#include "platform/privatefiles.h"

#include <QDir>
#include <QFileInfo>
#include <utility>

namespace bw {

namespace {
// The longest kind name.
constexpr qsizetype kKindWidth = 8;
} // namespace

SessionLog::SessionLog(const QString& folder, const QString& host, const QString& port, Now now,
                       QObject* parent)
    : QObject(parent), folder_(folder),
      stem_(fileNamePart(host.toLower()) + u'_' + fileNamePart(port)), now_(std::move(now)) {
    if (!now_)
        now_ = [] { return QDateTime::currentDateTime(); };
    flushTimer_.setSingleShot(true);
    connect(&flushTimer_, &QTimer::timeout, this, &SessionLog::flush);
}

SessionLog::~SessionLog() {
    flush();
}

QString SessionLog::fileFor(const QDate& date) const {
    return folder_ + u'/' + stem_ + u'-' + date.toString(Qt::ISODate) + QStringLiteral(".log");
}

void SessionLog::append(LineKind kind, const QString& line) {
    queue_.append({now_(), kind, line});
    if (!flushTimer_.isActive())
        flushTimer_.start(0);
}

bool SessionLog::openFor(const QDate& date) {
    if (file_.isOpen() && fileDate_ == date)
        return true;
    file_.close();
    fileDate_ = date;
    // Narrowed at every open, not only when made: a folder left open lets
    // other users list the servers and days logged. One that cannot be made
    // shows as the file not opened.
    makeOwnFolder(folder_);
    file_.setFileName(fileFor(date));
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Append,
                    QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    makeFilePrivate(file_.fileName());
    return true;
}

void SessionLog::flush() {
    flushTimer_.stop();
    QByteArray out;
    QDate date;
    auto write = [&] {
        if (out.isEmpty())
            return;
        if (!openFor(date) || file_.write(out) != out.size() || !file_.flush()) {
            if (ok_) {
                ok_ = false;
                emit failed(fileFor(date) + QStringLiteral(": ") + file_.errorString());
            }
        }
        out.clear();
    };
    const QList<Queued> queued = std::exchange(queue_, {});
    for (const auto& [when, kind, line] : queued) {
        if (when.date() != date) {
            write();
            date = when.date();
        }
        // One line stays one line: breaks and other control characters
        // inside it are written as blanks, as the pane paints them.
        QString text = line;
        for (QChar& c : text) {
            if (c.unicode() < 0x20 && c != u'\t')
                c = u' ';
        }
        // The kind in a column of its own, so a reader can pick out what the
        // server said from what went to it without reading the prefixes.
        out += when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")).toUtf8() +
               kindName(kind).toString().leftJustified(kKindWidth).toUtf8() + ' ' + text.toUtf8() +
               '\n';
    }
    write();
}

} // namespace bw
