#include "device/LinkSettings.h"

#include "storage/NumberText.h"
#include "storage/SettingsCatalogue.h"

namespace nocturna {
namespace {

// Only the low byte of each OUI key is a DevEUI byte; larger numbers typed by hand wrap.
std::uint8_t OuiByte(const TFastIniFile& store, const IntSetting& setting) {
    return LowByte(Read(store, setting));
}

}  // namespace

LinkSettings LoadLinkSettings(const TFastIniFile& store) {
    LinkSettings settings;
    settings.applicationId = Read(store, settings::kApplicationId);
    settings.syncTime = Read(store, settings::kSyncTime);
    settings.busPeriod = Read(store, settings::kBusPeriod);
    settings.busPeriodEnable = Read(store, settings::kBusPeriodEnable);
    settings.busProcent = Read(store, settings::kBusProcent);
    settings.oui = {
        OuiByte(store, settings::kOui1),
        OuiByte(store, settings::kOui2),
        OuiByte(store, settings::kOui3),
        OuiByte(store, settings::kOui4),
    };
    settings.logTopics = Read(store, settings::kLogTopics);
    return settings;
}

void SaveLinkSettings(TFastIniFile& store, const LinkSettings& settings) {
    Write(store, settings::kSyncTime, settings.syncTime);
    Write(store, settings::kBusPeriod, settings.busPeriod);
    Write(store, settings::kBusPeriodEnable, settings.busPeriodEnable);
    Write(store, settings::kBusProcent, settings.busProcent);
    Write(store, settings::kLogTopics, settings.logTopics);
}

}  // namespace nocturna
