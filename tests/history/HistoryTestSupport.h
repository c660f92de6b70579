#pragma once

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "history/HistoryStore.h"

namespace nocturna::testing {

// 2026-12-17 00:00:00 UTC, an arbitrary "now" of the tests.
inline constexpr HistoryTimeMs kDay0 = 1'797'465'600'000;
inline constexpr HistoryTimeMs kMsPerDay = 86'400'000;

// A DevEUI of the site's units: a fixed prefix and the serial.
inline HistoryId UnitId(std::uint32_t serial) {
    return {0x70,
            0xB3,
            0xD5,
            0x7E,
            static_cast<std::uint8_t>(serial >> 24),
            static_cast<std::uint8_t>(serial >> 16),
            static_cast<std::uint8_t>(serial >> 8),
            static_cast<std::uint8_t>(serial)};
}

inline HistoryId StationGateway(std::uint8_t number) {
    return {0x00, 0x80, 0x00, 0x00, 0xA0, 0x00, 0x12, number};
}

inline UplinkRow Uplink(std::uint32_t serial, HistoryTimeMs time, double power = 100.0) {
    UplinkRow row;
    row.time = time;
    row.devEui = UnitId(serial);
    row.serial = serial;
    row.lampOn = true;
    row.dimming = 80;
    row.power = power;
    row.voltage = 229.5;
    row.temperature = 21.25;
    row.mode = 0;
    row.clockError = -3;
    row.bestStation = StationGateway(1);
    row.rssi = -97;
    row.snr = 7.5;
    row.stations = 2;
    return row;
}

// Every row of the filter, or a failed test.
inline std::vector<HistoryRecord> ReadAll(HistoryStore& store, HistoryFilter filter) {
    std::vector<HistoryRecord> rows;
    std::string error;
    EXPECT_TRUE(store.ReadRows(
        filter,
        [&](const HistoryRecord& record) {
            rows.push_back(record);
            return true;
        },
        error))
        << error;
    return rows;
}

inline HistoryFilter Period(HistoryKind kind, HistoryTimeMs from, HistoryTimeMs to) {
    HistoryFilter filter;
    filter.kind = kind;
    filter.from = from;
    filter.to = to;
    return filter;
}

// Waits (bounded) until the store has opened or given up.
inline HistoryState WaitOpened(const HistoryStore& store) {
    for (int i = 0; i < 1000 && store.State() == HistoryState::Opening; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return store.State();
}

// SQLite's own verdict on a file, outside the store: "ok" or the first finding.
inline std::string RawIntegrityCheck(const std::filesystem::path& file) {
    sqlite3* db = nullptr;
    std::string verdict = "cannot open";
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* check = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr) == SQLITE_OK &&
            sqlite3_step(check) == SQLITE_ROW) {
            verdict = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
        } else {
            verdict = sqlite3_errmsg(db);
        }
        sqlite3_finalize(check);
    }
    sqlite3_close(db);
    return verdict;
}

// Runs one statement on a file outside the store; SQLite's result code.
inline int RawExec(const std::filesystem::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    int rc =
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    }
    sqlite3_close(db);
    return rc;
}

}  // namespace nocturna::testing
