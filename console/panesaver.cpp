#include "console/panesaver.h"

#include <algorithm>

namespace bw {

namespace {

void appendUtf8(QByteArray& out, const LineView& line) {
    if (!line.isLatin1()) {
        out += line.utf16().toUtf8();
        return;
    }
    // Latin-1 is one or two UTF-8 bytes a character; no QString on the way.
    for (const char c : line.latin1()) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x80) {
            out += c;
        } else {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
}

} // namespace

PaneSaver::PaneSaver(QObject* parent) : QObject(parent) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &PaneSaver::pass);
}

PaneSaver::~PaneSaver() = default;

bool PaneSaver::start(const LineStore& store, const QString& path) {
    if (file_) {
        error_ = tr("a save is under way");
        return false;
    }
    auto file = std::make_unique<QSaveFile>(path);
    if (!file->open(QIODevice::WriteOnly)) {
        error_ = file->errorString();
        return false;
    }
    // A pane holds what the session log holds, which is its user's alone.
    // The file takes its mode from the one it replaces, if any; this sets it
    // on the new text before a line is written, so it is never readable by
    // others, even for a moment.
    if (!file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        error_ = file->errorString();
        file->cancelWriting();
        return false;
    }
    file_ = std::move(file);
    store_ = &store;
    next_ = 0;
    end_ = store.count();
    error_.clear();
    timer_.start(0);
    return true;
}

void PaneSaver::pass() {
    if (!file_)
        return;
    const qsizetype last = std::min(end_, next_ + kSliceLines);
    QByteArray out;
    store_->read(next_, last, [&](qsizetype, const LineView& line) {
        appendUtf8(out, line);
        out += '\n';
        return true;
    });
    if (file_->write(out) != out.size()) {
        error_ = file_->errorString();
        return end(false);
    }
    next_ = last;
    if (next_ < end_) {
        timer_.start(0);
        return;
    }
    if (!file_->commit()) {
        error_ = file_->errorString();
        return end(false);
    }
    end(true);
}

void PaneSaver::end(bool ok) {
    const QString path = file_->fileName();
    if (!ok)
        file_->cancelWriting();
    file_.reset();
    emit finished(ok, ok ? end_ : 0, path);
}

} // namespace bw
