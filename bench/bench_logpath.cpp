// Floods the log port with engine-framed log datagrams from a sender on this
// machine and prints how much of it reaches the console window, what each
// datagram costs and how long the event loop was held up. Each rate is run
// twice: once into a minimal receive loop (recvmmsg, nothing else), which is
// the limit, and once through the real LogListener into a real ConsoleWindow
// (offscreen) whose session listens for the sender as its server.
//
//   bench_logpath [seconds per run] [rate ...] [--no-limit]
//       (default 3 s; rates in datagrams a second, 0 for as fast as the
//       sender can; default 20000 50000 100000 0; --no-limit leaves out the
//       minimal loop, for profiling)
//
// The sender is a thread of its own with its own socket; everything of
// Bellwick's runs on the main thread. CPU per datagram is the process's CPU
// time less the sender thread's, divided by the datagrams handled. Lost is
// sent less handled; the kernel's drop counter for the receiving socket
// (/proc/net/udp) tells how many of those never left the socket's queue.

#include "console/consoleobjectnames.h"
#include "console/consolewindow.h"
#include "console/logpane.h"
#include "net/hostlookup.h"
#include "net/loglistener.h"
#include "net/socketslayer.h"
#include "platform/clock.h"
#include "platform/processcontrol.h"
#include "platform/qtplatform.h"
#include "session/passwordguard.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

double seconds(const timeval& tv) {
    return double(tv.tv_sec) + double(tv.tv_usec) / 1e6;
}

double processCpu() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return seconds(ru.ru_utime) + seconds(ru.ru_stime);
}

double threadCpu() {
    rusage ru{};
    getrusage(RUSAGE_THREAD, &ru);
    return seconds(ru.ru_utime) + seconds(ru.ru_stime);
}

double mainThreadCpu() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

double monotonic() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// The drops column of /proc/net/udp for the socket bound to `port`: datagrams
// the kernel threw away because the socket's queue was full.
long long kernelDrops(quint16 port) {
    QFile f(QStringLiteral("/proc/net/udp"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray wanted = QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    f.readLine(); // the header
    while (!f.atEnd()) {
        const QList<QByteArray> fields = f.readLine().simplified().split(' ');
        if (fields.size() < 13)
            continue;
        const QByteArray local = fields[1];
        if (local.endsWith(":" + wanted))
            return fields.last().toLongLong();
    }
    return -1;
}

// Log datagrams as today's servers send them: FF FF FF FF, "log ", the
// stamp, the line, a line feed and a NUL. Players come and go, talk, kill
// each other, and now and then a line is nearly a kilobyte long.
std::vector<QByteArray> traffic() {
    static const char* const names[] = {"Ann",      "Bob Smith", "[RK]Zoe",    "gg_Ren",
                                        "Mr. Bean", "player",    "xX_K1ll_Xx", "CaptainO"};
    static const char* const teams[] = {"CT", "TERRORIST"};
    static const char* const weapons[] = {"ak47", "m4a1", "awp", "deagle", "usp", "knife"};
    auto who = [](int i) {
        return QStringLiteral("\"%1<%2><STEAM_0:%3:%4><%5>\"")
            .arg(QLatin1String(names[i % 8]))
            .arg(i % 8 + 1)
            .arg(i % 2)
            .arg(345 + 7919 * (i % 8))
            .arg(QLatin1String(teams[i % 2]));
    };
    std::vector<QByteArray> out;
    for (int i = 0; i < 256; ++i) {
        const int s = i % 60;
        QString line = QStringLiteral("L 12/17/2026 - 10:%1:%2: ")
                           .arg(i / 60 % 60, 2, 10, QChar(u'0'))
                           .arg(s, 2, 10, QChar(u'0'));
        switch (i % 32) {
        case 0:
            line += who(i / 32) + QStringLiteral(" entered the game");
            break;
        case 31:
            line += who(i / 32) + QStringLiteral(" disconnected");
            break;
        case 7:
            line += who(i) + QStringLiteral(" say \"") +
                    QString(850, u'x').replace(QStringLiteral("xxxxx"), QStringLiteral("word ")) +
                    u'"';
            break;
        default:
            if (i % 4 == 1)
                line += who(i) + QStringLiteral(" say \"gg, nice round\"");
            else if (i % 4 == 2)
                line += who(i) + QStringLiteral(" say_team \"rush b, drop me the awp\"");
            else
                line += who(i) + QStringLiteral(" killed ") + who(i + 3) +
                        QStringLiteral(" with \"") + QLatin1String(weapons[i % 6]) + u'"';
            break;
        }
        out.push_back(QByteArray("\xFF\xFF\xFF\xFFlog ") + line.toLatin1() + QByteArray("\n\0", 2));
    }
    return out;
}

// The sender: a thread with its own socket, bound once so the console can be
// pointed at its address and port.
class Sender {
public:
    Sender() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof at;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&at), &len) != 0) {
            std::perror("sender socket");
            std::exit(2);
        }
        port_ = ntohs(at.sin_port);
    }
    ~Sender() {
        if (thread_.joinable())
            thread_.join();
        ::close(fd_);
    }
    quint16 port() const { return port_; }

    // Sends to 127.0.0.1:`to` for `duration` seconds at `rate` datagrams a
    // second (0: as fast as it can), from its own thread.
    void start(quint16 to, double rate, double duration) {
        if (thread_.joinable())
            thread_.join();
        done_ = false;
        sent_ = 0;
        thread_ = std::thread([this, to, rate, duration] { run(to, rate, duration); });
    }
    bool done() const { return done_.load(); }
    long long sent() const { return sent_.load(); }
    double cpu() const { return cpu_; }
    void join() {
        if (thread_.joinable())
            thread_.join();
    }

private:
    void run(quint16 to, double rate, double duration) {
        const double cpu0 = threadCpu();
        sockaddr_in dest{};
        dest.sin_family = AF_INET;
        dest.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        dest.sin_port = htons(to);
        constexpr int kBatch = 64;
        mmsghdr msgs[kBatch]{};
        iovec iov[kBatch]{};
        std::size_t next = 0;
        auto fill = [&](int n) {
            for (int i = 0; i < n; ++i) {
                const QByteArray& d = traffic_[next++ % traffic_.size()];
                iov[i] = {const_cast<char*>(d.constData()), std::size_t(d.size())};
                msgs[i].msg_hdr = {};
                msgs[i].msg_hdr.msg_name = &dest;
                msgs[i].msg_hdr.msg_namelen = sizeof dest;
                msgs[i].msg_hdr.msg_iov = &iov[i];
                msgs[i].msg_hdr.msg_iovlen = 1;
            }
        };
        const double start = monotonic();
        long long sent = 0;
        timespec tick{};
        clock_gettime(CLOCK_MONOTONIC, &tick);
        for (;;) {
            const double now = monotonic() - start;
            if (now >= duration)
                break;
            long long due = rate > 0 ? static_cast<long long>(rate * now) - sent : kBatch;
            while (due > 0) {
                const int n = int(std::min<long long>(due, kBatch));
                fill(n);
                const int k = ::sendmmsg(fd_, msgs, n, 0);
                if (k <= 0) {
                    // A full send queue on loopback: try again shortly.
                    if (errno == EAGAIN || errno == ENOBUFS)
                        break;
                    std::perror("sendmmsg");
                    break;
                }
                // Datagrams not taken are sent again from where they stopped.
                next -= std::size_t(n - k);
                sent += k;
                due -= k;
                sent_.store(sent, std::memory_order_relaxed);
            }
            if (rate > 0) {
                // Paced a millisecond at a time, as a server sends frame by frame.
                tick.tv_nsec += 1000000;
                if (tick.tv_nsec >= 1000000000) {
                    tick.tv_nsec -= 1000000000;
                    ++tick.tv_sec;
                }
                clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &tick, nullptr);
            }
        }
        sent_ = sent;
        cpu_ = threadCpu() - cpu0;
        done_ = true;
    }

    int fd_ = -1;
    quint16 port_ = 0;
    std::vector<QByteArray> traffic_ = traffic();
    std::thread thread_;
    std::atomic<bool> done_{false};
    std::atomic<long long> sent_{0};
    double cpu_ = 0;
};

struct Figures {
    long long sent = 0;
    long long handled = 0;
    long long kernelDrops = 0;
    double seconds = 0; // from the first datagram sent to the last handled
    double cpu = 0;     // of the receiving side
    double senderCpu = 0;
    double longestMs = -1; // the longest the event loop was held up
    // The same counted in the main thread's CPU time: what our code took,
    // without the time the shared machine gave to others.
    double longestCpuMs = -1;
    long long wakes = 0;  // event-loop passes
    long long paints = 0; // of the two log panes
    double rate() const { return seconds > 0 ? double(handled) / seconds : 0; }
    double usPer() const { return handled > 0 ? cpu * 1e6 / double(handled) : 0; }
};

// The limit: a socket like the log port's, read with recvmmsg and nothing
// done with what arrives, on the main thread.
Figures minimalLoop(Sender& sender, double rate, double duration) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t len = sizeof at;
    const int buffer = 8 * 1024 * 1024;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    const timeval wait{0, 200000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &len) != 0) {
        std::perror("minimal loop socket");
        std::exit(2);
    }
    const quint16 port = ntohs(at.sin_port);

    constexpr int kBatch = 64;
    constexpr int kSize = 2048;
    std::vector<char> arena(std::size_t(kBatch) * kSize);
    mmsghdr msgs[kBatch]{};
    iovec iov[kBatch]{};
    sockaddr_in from[kBatch]{};
    Figures f;
    const double cpu0 = threadCpu();
    const double start = monotonic();
    double last = start;
    unsigned checksum = 0;
    sender.start(port, rate, duration);
    for (;;) {
        for (int i = 0; i < kBatch; ++i) {
            iov[i] = {arena.data() + std::size_t(i) * kSize, kSize};
            msgs[i].msg_hdr = {};
            msgs[i].msg_hdr.msg_name = &from[i];
            msgs[i].msg_hdr.msg_namelen = sizeof from[i];
            msgs[i].msg_hdr.msg_iov = &iov[i];
            msgs[i].msg_hdr.msg_iovlen = 1;
        }
        const int n = ::recvmmsg(fd, msgs, kBatch, MSG_WAITFORONE, nullptr);
        if (n <= 0) {
            if (sender.done())
                break;
            continue;
        }
        for (int i = 0; i < n; ++i)
            checksum += unsigned(static_cast<unsigned char>(arena[std::size_t(i) * kSize + 9])) +
                        msgs[i].msg_len;
        f.handled += n;
        last = monotonic();
    }
    f.cpu = threadCpu() - cpu0;
    sender.join();
    f.seconds = last - start;
    f.sent = sender.sent();
    f.senderCpu = sender.cpu();
    f.kernelDrops = kernelDrops(port);
    ::close(fd);
    if (checksum == 1)
        std::printf(" ");
    return f;
}

// Counts paint events on the log panes.
class PaintCounter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
    long long paints = 0;
};

// The real thing: the program's log port, a console window subscribed to the
// sender as its server. One window lives through every run, as one console
// lives through a busy evening.
class Bellwick : public QObject {
public:
    Bellwick(Sender& sender) : sender_(sender) {
        sockets_ = std::make_unique<bw::PosixSocketsLayer>();
        window_ = std::make_unique<bw::ConsoleWindow>(
            bw::ConsoleWindow::Deps{beeper_, clock_, dialogs_, process_, *sockets_, lookup_, logs_,
                                    guard_},
            bw::parseTarget(QStringLiteral("127.0.0.1:%1 pw").arg(sender.port())), [] {});
        for (const char* name : {bw::consoleNames::mainPane, bw::consoleNames::chatPane})
            window_->findChild<bw::LogPane*>(QLatin1String(name))
                ->viewport()
                ->installEventFilter(&paints_);
        connect(&window_->session(), &bw::ConsoleSession::logRead, this, [this] {
            ++handled_;
            lastHandled_ = monotonic();
        });
        probe_.setTimerType(Qt::PreciseTimer);
        probe_.setInterval(1);
        connect(&probe_, &QTimer::timeout, this, [this] {
            const double now = monotonic();
            const double cpu = mainThreadCpu();
            longest_ = std::max(longest_, now - lastProbe_ - 0.001);
            longestCpu_ = std::max(longestCpu_, cpu - lastProbeCpu_);
            lastProbe_ = now;
            lastProbeCpu_ = cpu;
        });
        QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance();
        connect(d, &QAbstractEventDispatcher::awake, this, [this] { ++wakes_; });
        check_.setInterval(50);
        connect(&check_, &QTimer::timeout, this, [this] { checkEnd(); });
    }

    // Shows the window and opens its session towards the sender; `ready`
    // once it listens on the log port.
    void open(std::function<void()> ready) {
        window_->show();
        bw::ConsoleSession& s = window_->session();
        connect(&s, &bw::ConsoleSession::rconOpened, this, [this, ready](bool open) {
            if (!open || !window_->session().listenForLog()) {
                std::fprintf(stderr, "the console does not hear the log port\n");
                std::exit(2);
            }
            ready();
        });
        if (!s.openChannel()) {
            std::fprintf(stderr, "the console did not open\n");
            std::exit(2);
        }
    }

    void run(double rate, double duration, std::function<void(const Figures&)> done) {
        done_ = std::move(done);
        handled0_ = handled_;
        paints0_ = paints_.paints;
        wakes0_ = wakes_;
        drops0_ = kernelDrops(logs_.port());
        longest_ = 0;
        longestCpu_ = 0;
        lastProbeCpu_ = mainThreadCpu();
        quietSince_ = 0;
        lastCount_ = handled_;
        start_ = monotonic();
        lastProbe_ = start_;
        lastHandled_ = start_;
        cpu0_ = processCpu();
        probe_.start();
        check_.start();
        sender_.start(logs_.port(), rate, duration);
    }

    qsizetype paneLines() const {
        return window_->findChild<bw::LogPane*>(bw::consoleNames::mainPane)->lineCount();
    }

private:
    // Once the sender has finished, a run ends when nothing more has been
    // handled for a fifth of a second.
    void checkEnd() {
        const double now = monotonic();
        if (handled_ != lastCount_ || !sender_.done()) {
            lastCount_ = handled_;
            quietSince_ = now;
            return;
        }
        if (now - quietSince_ < 0.2)
            return;
        probe_.stop();
        check_.stop();
        sender_.join();
        Figures f;
        // The quiet fifth of a second costs next to nothing: only the probe runs.
        f.cpu = processCpu() - cpu0_ - sender_.cpu();
        f.sent = sender_.sent();
        f.senderCpu = sender_.cpu();
        f.handled = handled_ - handled0_;
        f.kernelDrops = kernelDrops(logs_.port()) - drops0_;
        f.seconds = lastHandled_ - start_;
        f.longestMs = longest_ * 1000;
        f.longestCpuMs = longestCpu_ * 1000;
        f.wakes = wakes_ - wakes0_;
        f.paints = paints_.paints - paints0_;
        // Let this handler return before the next run starts.
        QTimer::singleShot(0, this, [this, f] { done_(f); });
    }

    Sender& sender_;
    bw::QtBeeper beeper_;
    bw::SystemClock clock_;
    bw::QtDialogs dialogs_;
    bw::RealProcessControl process_;
    std::unique_ptr<bw::PosixSocketsLayer> sockets_;
    bw::QtHostLookup lookup_;
    bw::PasswordGuard guard_;
    bw::LogListener logs_{0};
    std::unique_ptr<bw::ConsoleWindow> window_;
    PaintCounter paints_;
    QTimer probe_;
    QTimer check_;
    std::function<void(const Figures&)> done_;
    long long handled_ = 0, handled0_ = 0, lastCount_ = 0;
    long long paints0_ = 0, wakes_ = 0, wakes0_ = 0, drops0_ = 0;
    double start_ = 0, lastProbe_ = 0, lastHandled_ = 0, quietSince_ = 0, cpu0_ = 0;
    double longest_ = 0, longestCpu_ = 0, lastProbeCpu_ = 0;
};

const char* rateName(double rate, char* buf, std::size_t size) {
    if (rate <= 0)
        std::snprintf(buf, size, "full speed");
    else
        std::snprintf(buf, size, "%.0f/s", rate);
    return buf;
}

void printRow(const char* who, const Figures& f) {
    std::printf("  %-9s sent %lld, handled %lld (%.0f/s), lost %lld (kernel queue drops %lld); "
                "CPU %.2f us/datagram (sender %.2f us)\n",
                who, f.sent, f.handled, f.rate(), f.sent - f.handled, f.kernelDrops, f.usPer(),
                f.sent > 0 ? f.senderCpu * 1e6 / double(f.sent) : 0.0);
    if (f.longestMs >= 0)
        std::printf("  %-9s longest block %.1f ms (%.1f ms of CPU), %.1f datagrams/pass, "
                    "%lld pane paints\n",
                    "", f.longestMs, f.longestCpuMs,
                    f.wakes > 0 ? double(f.handled) / double(f.wakes) : 0.0, f.paints);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const double duration = argc > 1 ? std::strtod(argv[1], nullptr) : 3.0;
    std::vector<double> rates;
    bool limit = true;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-limit") == 0)
            limit = false;
        else
            rates.push_back(std::strtod(argv[i], nullptr));
    }
    if (rates.empty())
        rates = {20000, 50000, 100000, 0};

    const std::vector<QByteArray> shapes = traffic();
    double bytes = 0;
    for (const QByteArray& d : shapes)
        bytes += double(d.size());
    QFile rmem(QStringLiteral("/proc/sys/net/core/rmem_max"));
    const QByteArray rmemMax =
        rmem.open(QIODevice::ReadOnly) ? rmem.readAll().trimmed() : QByteArray("?");
    std::printf("%.1f s per run; %zu datagram shapes, %.0f bytes on average; "
                "net.core.rmem_max %s\n",
                duration, shapes.size(), bytes / double(shapes.size()), rmemMax.constData());

    Sender sender;
    Bellwick bellwick(sender);
    struct Result {
        double rate;
        Figures minimal, ours;
    };
    std::vector<Result> results;
    std::size_t next = 0;
    int exitCode = 0;

    std::function<void()> step = [&] {
        if (next == rates.size()) {
            QCoreApplication::exit(exitCode);
            return;
        }
        const double rate = rates[next++];
        char name[32];
        std::printf("%s:\n", rateName(rate, name, sizeof name));
        const Figures minimal = limit ? minimalLoop(sender, rate, duration) : Figures();
        if (limit)
            printRow("minimal", minimal);
        bellwick.run(rate, duration, [&, rate, minimal](const Figures& ours) {
            printRow("Bellwick", ours);
            results.push_back({rate, minimal, ours});
            if (ours.handled == 0)
                exitCode = 1;
            step();
        });
    };
    bellwick.open([&] { QTimer::singleShot(0, qApp, step); });
    const int code = QCoreApplication::exec();

    std::printf("\ngoals (a ratio of 1 or more meets the goal):\n");
    for (const Result& r : results) {
        char name[32];
        rateName(r.rate, name, sizeof name);
        const double share = r.minimal.rate() > 0 ? r.ours.rate() / r.minimal.rate() : 0;
        std::printf("  %-10s handles %.2f of the minimal loop's rate: %.2f of the goal (0.5)\n",
                    name, share, share / 0.5);
        std::printf("  %-10s CPU per datagram %.2f us against the minimal loop's %.2f us: "
                    "%.1f times\n",
                    name, r.ours.usPer(), r.minimal.usPer(),
                    r.minimal.usPer() > 0 ? r.ours.usPer() / r.minimal.usPer() : 0.0);
        if (r.rate >= 100000) {
            const long long lost = r.ours.sent - r.ours.handled;
            std::printf("  %-10s lost %lld of %lld: goal 0 %s\n", name, lost, r.ours.sent,
                        lost == 0 ? "met" : "missed");
        }
        std::printf("  %-10s longest block %.1f ms: %.2f of the goal (16 ms); in CPU time "
                    "%.1f ms: %.2f of the goal\n",
                    name, r.ours.longestMs, r.ours.longestMs > 0 ? 16.0 / r.ours.longestMs : 99.0,
                    r.ours.longestCpuMs,
                    r.ours.longestCpuMs > 0 ? 16.0 / r.ours.longestCpuMs : 99.0);
    }
    std::printf("console pane holds %lld lines\n", static_cast<long long>(bellwick.paneLines()));
    return code;
}
