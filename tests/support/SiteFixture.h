#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "storage/IniFile.h"
#include "support/BrokerSettings.h"
#include "support/MosquittoBroker.h"
#include "support/TempDir.h"

namespace nocturna::testing {

// What the tests of the console against the virtual site share: a private Mosquitto in a
// fresh folder, and the console's data folder beside it with the settings that point the
// console at that broker. The site itself runs in Root().
class SiteFixture {
  public:
    SiteFixture() : broker_(dir_.Path() / "broker") {}

    // Makes the data folder and starts the broker.
    bool Start() {
        std::filesystem::create_directories(Data());
        return broker_.Start();
    }

    const std::filesystem::path& Root() const { return dir_.Path(); }
    std::filesystem::path Data() const { return dir_.Path() / "data"; }
    std::uint16_t Port() const { return broker_.Port(); }
    // The broker as the site's "--broker" option names it.
    std::string BrokerAddress() const { return "127.0.0.1:" + std::to_string(Port()); }

    // The console's settings: the broker, the network server's application 1, and no clock
    // setting of the console's own, so a unit's clock is set by a test's command only;
    // `more` adds what a test needs besides.
    bool WriteSettings(const std::function<void(TFastIniFile&)>& more = {}) const {
        TFastIniFile store(Data() / "Kandela.ini");
        WriteBrokerAddress(store, Port());
        store.WriteString("SETUP", "ApplicationID", "1");
        store.WriteBool("SETUP", "SyncTime", false);
        if (more) {
            more(store);
        }
        return store.Save();
    }

  private:
    TempDir dir_;
    MosquittoBroker broker_;
};

}  // namespace nocturna::testing
