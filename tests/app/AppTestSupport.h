#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include "storage/TextCodecs.h"

namespace nocturna::testing {

// An rx message as the network server writes it: the payload bytes in "data" and one
// reception per gateway, the first heard best.
inline std::string RxJson(std::string_view devEuiText, const std::vector<std::uint8_t>& payload,
                          int gateways = 1) {
    std::string json = R"({"applicationID":"1","applicationName":"lamps","deviceName":"bus",)"
                       R"("devEUI":")" +
                       std::string(devEuiText) + R"(","rxInfo":[)";
    for (int i = 0; i < gateways; ++i) {
        json += std::string(i ? "," : "") + R"({"gatewayID":"00800000a00009)" +
                std::to_string(10 + i) + R"(","name":"gw","rssi":-)" + std::to_string(60 + 10 * i) +
                R"(,"loRaSNR":)" + std::to_string(7 - 5 * i) + ".5}";
    }
    json += R"(],"txInfo":{"frequency":868100000,"dr":5},"adr":true,"fCnt":42,"fPort":2,)"
            R"("data":")" +
            Base64Encode(payload) + R"("})";
    return json;
}

inline std::string DevEuiOf(std::uint32_t serial) {
    char text[17];
    std::snprintf(text, sizeof text, "01020304%08x", serial);
    return text;
}

inline std::string RxTopic(std::string_view devEuiText) {
    return "application/1/device/" + std::string(devEuiText) + "/rx";
}

// Lets the windows lay themselves out after a change, as they have by the time an operator
// clicks: a click aims at where a widget is drawn.
inline void Settle() {
    QApplication::processEvents();
}

// Turns the event loop, and `eachTurn` when given, until the condition holds; false when
// the patience ran out first. The patience is how long a test waits before it gives up, not
// a measure of speed.
inline bool RunEventsUntil(const std::function<bool()>& condition,
                           std::chrono::milliseconds patience,
                           const std::function<void()>& eachTurn = {}) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (eachTurn) {
            eachTurn();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace nocturna::testing
