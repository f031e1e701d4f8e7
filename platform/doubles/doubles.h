#pragma once

// Test doubles for the platform seams.

#include "platform/beeper.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/processcontrol.h"
#include "platform/random.h"
#include "platform/settingsstore.h"

#include <QMap>
#include <QStringList>
#include <deque>
#include <vector>

namespace bw::test {

class CountingBeeper final : public Beeper {
public:
    void beep() override { ++count; }
    int count = 0;
};

// Real monotonic time, with every wait limit divided by `divisor`, so a test
// can drive the real sequence without sleeping through each full limit.
class FastClock final : public Clock {
public:
    explicit FastClock(int divisor = 10) : divisor_(divisor) {}
    ms now() const override { return real_.now(); }
    ms limit(ms nominal) const override { return nominal / divisor_; }
    double secondsSinceMidnight() const override { return real_.secondsSinceMidnight(); }

private:
    SystemClock real_;
    int divisor_;
};

// Time that moves only when told to.
class ManualClock final : public Clock {
public:
    ms now() const override { return t; }
    double secondsSinceMidnight() const override { return midnightSeconds; }
    ms t{0};
    double midnightSeconds = 0;
};

// Plays back a fixed list of draws, then repeats the last one (0 if none).
class ScriptedRandom final : public Random {
public:
    ScriptedRandom() = default;
    explicit ScriptedRandom(std::vector<double> draws) : draws_(draws.begin(), draws.end()) {}
    void push(double d) { draws_.push_back(d); }
    void seed(std::uint32_t value) override { seeds.push_back(value); }
    double next() override {
        ++drawn;
        if (draws_.empty())
            return last_;
        last_ = draws_.front();
        draws_.pop_front();
        return last_;
    }
    std::vector<std::uint32_t> seeds;
    int drawn = 0;

private:
    std::deque<double> draws_;
    double last_ = 0.0;
};

// Records every box and closes it at once: message and information call
// their callback straight away, ask() answers from `answers` (Yes when empty).
// With `holdQuestions` set, ask() keeps its callback in `pending` instead, as
// a box the operator has not answered yet.
class RecordingDialogs final : public Dialogs {
public:
    struct Shown {
        enum Kind { Message, Information, Question, Password, Text } kind;
        QString text;
    };
    void message(const QString& text, Closed closed) override {
        shown.push_back({Shown::Message, text});
        if (closed)
            closed();
    }
    void information(const QString& text, Closed closed) override {
        shown.push_back({Shown::Information, text});
        if (closed)
            closed();
    }
    void ask(const QString& text, Answered answered) override {
        shown.push_back({Shown::Question, text});
        if (holdQuestions) {
            pending.push_back(std::move(answered));
            return;
        }
        bool a = true;
        if (!answers.empty()) {
            a = answers.front();
            answers.pop_front();
        }
        if (answered)
            answered(a);
    }
    // Gives the next of `passwords`, or cancels when there is none.
    void askPassword(const QString& text, PasswordGiven given) override {
        shown.push_back({Shown::Password, text});
        std::optional<QString> password;
        if (!passwords.empty()) {
            password = passwords.front();
            passwords.pop_front();
        }
        if (given)
            given(password);
    }
    // Gives the next of `texts`, or cancels when there is none; with
    // holdTexts the box stays open (pendingTexts) until the test answers.
    void askText(const QString& text, TextGiven given) override {
        shown.push_back({Shown::Text, text});
        if (holdTexts) {
            pendingTexts.push_back(std::move(given));
            return;
        }
        std::optional<QString> typed;
        if (!texts.empty()) {
            typed = texts.front();
            texts.pop_front();
        }
        if (given)
            given(typed);
    }
    std::vector<Shown> shown;
    std::deque<bool> answers;
    std::deque<QString> passwords;
    std::deque<QString> texts;
    bool holdTexts = false;
    std::vector<TextGiven> pendingTexts;
    bool holdQuestions = false;
    std::vector<Answered> pending;
};

class RecordingProcessControl final : public ProcessControl {
public:
    void endNow(int code) override { codes.push_back(code); }
    bool ended() const { return !codes.empty(); }
    std::vector<int> codes;
};

class MemorySettingsStore final : public SettingsStore {
public:
    bool contains(const QString& key) const override { return values.contains(key); }
    QString read(const QString& key, const QString& fallback) const override {
        return values.value(key, fallback);
    }
    void write(const QString& key, const QString& value) override { values.insert(key, value); }
    void remove(const QString& key) override {
        values.remove(key);
        removed.push_back(key);
    }
    QMap<QString, QString> values;
    QStringList removed;
};

} // namespace bw::test
