#pragma once

// Answering the dialogs a window shows modally, as the operator would, in Qt Test window
// tests: WhenModal awaits one and acts on it; a test whose awaited dialog never comes
// fails (the test class calls ExpectModalsAnswered from its cleanup).

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <source_location>
#include <string>
#include <typeinfo>
#include <vector>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>

namespace nocturna::testing {

// One awaited dialog of WhenModal: answered once its dialog came and was acted on.
struct ModalWait {
    std::string awaited;  // the dialog's type, for the failure message
    std::string where;    // the test line that awaits it
    QByteArray testFunction;
    std::chrono::steady_clock::time_point deadline;
    std::chrono::steady_clock::time_point wrongSince{};
    bool answered = false;
    bool finished = false;  // answered, or given up with a failure
};

// Every wait since the last check, so that a test's end can tell which never came.
inline std::vector<std::shared_ptr<ModalWait>>& ModalWaits() {
    static std::vector<std::shared_ptr<ModalWait>> waits;
    return waits;
}

inline void FailModalWait(ModalWait& wait, const std::string& why) {
    wait.finished = true;
    const std::string message = "awaited dialog " + wait.awaited + " (" + wait.where + "): " + why;
    QTest::qFail(message.c_str(), __FILE__, __LINE__);
}

// How long a WhenModal waits for its dialog, and how long a dialog of another type may
// stand in its way before it is closed (and the test fails).
inline constexpr std::chrono::seconds kModalPatience{30};
inline constexpr std::chrono::seconds kWrongModalPatience{3};

template <typename Dialog>
void AnswerWhenShown(const std::shared_ptr<ModalWait>& wait,
                     const std::shared_ptr<std::function<void(Dialog&)>>& act) {
    QTimer::singleShot(0, [wait, act] {
        if (wait->finished) {
            return;
        }
        if (QTest::currentTestFunction() == nullptr ||
            wait->testFunction != QTest::currentTestFunction()) {
            FailModalWait(*wait, "it never came in " + std::string(wait->testFunction.data()));
            return;
        }
        QWidget* modal = QApplication::activeModalWidget();
        const auto now = std::chrono::steady_clock::now();
        if (auto* dialog = dynamic_cast<Dialog*>(modal)) {
            wait->answered = true;
            wait->finished = true;
            (*act)(*dialog);
            return;
        }
        if (modal == nullptr) {
            wait->wrongSince = {};
        } else if (wait->wrongSince == std::chrono::steady_clock::time_point{}) {
            wait->wrongSince = now;  // another wait may be for this one
        } else if (now - wait->wrongSince > kWrongModalPatience) {
            const std::string name = modal->metaObject()->className();
            modal->close();
            FailModalWait(*wait, "another dialog came instead: " + name);
            return;
        }
        if (now > wait->deadline) {
            FailModalWait(*wait, "it never came");
            return;
        }
        AnswerWhenShown<Dialog>(wait, act);
    });
}

// Answers the next modal dialog of this type: `act` runs on it as soon as it is shown. The
// test fails when none comes: at its cleanup (ExpectModalsAnswered), when the patience runs
// out, or when a dialog of another type stands in its place (which is then closed).
template <typename Dialog>
void WhenModal(std::function<void(Dialog&)> act,
               std::source_location where = std::source_location::current()) {
    auto wait = std::make_shared<ModalWait>();
    wait->awaited = typeid(Dialog).name();
    wait->where = std::string(where.file_name()) + ":" + std::to_string(where.line());
    wait->testFunction = QTest::currentTestFunction();
    wait->deadline = std::chrono::steady_clock::now() + kModalPatience;
    ModalWaits().push_back(wait);
    AnswerWhenShown<Dialog>(wait, std::make_shared<std::function<void(Dialog&)>>(std::move(act)));
}

// Every dialog a WhenModal of this test awaited came; called from the test's cleanup. A
// dialog still on its way (shown from a timer) is given a few turns of the event loop.
inline void ExpectModalsAnswered() {
    std::vector<std::shared_ptr<ModalWait>> waits;
    waits.swap(ModalWaits());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    const auto pending = [&waits] {
        return std::any_of(waits.begin(), waits.end(),
                           [](const auto& wait) { return !wait->finished; });
    };
    while (pending() && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    for (const auto& wait : waits) {
        if (!wait->finished) {
            FailModalWait(*wait, "it never came");
        }
    }
}

}  // namespace nocturna::testing
