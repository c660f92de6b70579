#pragma once

// What the main window's tests share: a private data folder, a manual clock, the settings a
// test leaves in the folder before the start, and the main window on both.

#include <QCoreApplication>
#include <QtTest>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

#include "MainWindowOptions.h"
#include "app/MainWindow.h"
#include "storage/IniFile.h"
#include "storage/ManualClock.h"
#include "support/TempDir.h"

namespace nocturna::testing {

class MainWindowFixture {
  protected:
    // 2023-11-14 22:13:20 UTC.
    static constexpr std::int64_t kUtcNow = 1700000000;

    std::filesystem::path Dir() const { return dir_->Path(); }
    std::filesystem::path SettingsFile() const { return Dir() / "Kandela.ini"; }

    // Settings present before the start, as an older run or the operator left them.
    void Preset(const std::function<void(TFastIniFile&)>& fill) const {
        TFastIniFile store(SettingsFile());
        fill(store);
        QVERIFY(store.Save());
    }

    // A fresh data folder; the PC clock at kUtcNow, `biasMinutes` from UTC, showing `local`.
    void StartFresh(int biasMinutes, const LocalDateTime& local) {
        dir_ = std::make_unique<TempDir>();
        clock_.SetUtcSeconds(kUtcNow);
        clock_.SetStandardBiasMinutes(biasMinutes);
        clock_.SetTick(5000);
        clock_.SetLocal(local);
    }

    // The main window on the data folder and this clock (null: the system clock).
    app::TFormMainMQTT& OpenMain(Clock* clock) {
        window_ = std::make_unique<app::TFormMainMQTT>(MainWindowOptions(Dir(), clock));
        return *window_;
    }
    app::TFormMainMQTT& OpenMain() { return OpenMain(&clock_); }

    // The operator closes the window; it is gone with what it left for deletion.
    void CloseMain() {
        QVERIFY(window_->close());
        window_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::unique_ptr<TempDir> dir_;
    ManualClock clock_;
    std::unique_ptr<app::TFormMainMQTT> window_;
};

}  // namespace nocturna::testing
