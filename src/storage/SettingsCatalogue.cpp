/*
 * Reads and writes settings through the descriptors declared in the header. Each Read passes the
 * descriptor's default to the TFastIniFile call of the matching type. ReadOr passes the caller's
 * current value instead, and Write stores the value under the same section and key. Colours are
 * stored as 32-bit integers in both directions. Numbered lists map a section's keys "0", "1", ...
 * to a vector, and the bus helpers turn the stored period and spread into the values actually
 * used. Catalogue gathers descriptor pointers into one static array for listing and checking.
 */
#include "storage/SettingsCatalogue.h"

#include <algorithm>
#include <array>

#include "storage/NumberText.h"

namespace nocturna {
namespace {

// A stored period below this falls back to kBusPeriod's default: 29 gives 1800, while 30 stays 30.
constexpr std::int32_t kMinBusPeriod = 30;

}  // namespace

std::string Read(const TFastIniFile& store, const TextSetting& setting) {
    return store.ReadString(setting.section, setting.key, setting.defaultValue);
}

std::int32_t Read(const TFastIniFile& store, const IntSetting& setting) {
    return store.ReadInteger(setting.section, setting.key, setting.defaultValue);
}

bool Read(const TFastIniFile& store, const BoolSetting& setting) {
    return store.ReadBool(setting.section, setting.key, setting.defaultValue);
}

double Read(const TFastIniFile& store, const FloatSetting& setting) {
    return store.ReadFloat(setting.section, setting.key, setting.defaultValue);
}

// Colour goes through std::int32_t both ways, for the default as well as the stored value,
// mirroring Write below.
Colour Read(const TFastIniFile& store, const ColourSetting& setting) {
    return static_cast<Colour>(store.ReadInteger(setting.section, setting.key,
                                                 static_cast<std::int32_t>(setting.defaultValue)));
}

std::string ReadOr(const TFastIniFile& store, const TextSetting& setting,
                   std::string_view current) {
    // The caller's current value is the default, so a missing key leaves the caller's state as it
    // was.
    return store.ReadString(setting.section, setting.key, current);
}

std::int32_t ReadOr(const TFastIniFile& store, const IntSetting& setting, std::int32_t current) {
    return store.ReadInteger(setting.section, setting.key, current);
}

void Write(TFastIniFile& store, const TextSetting& setting, std::string_view value) {
    store.WriteString(setting.section, setting.key, value);
}

void Write(TFastIniFile& store, const IntSetting& setting, std::int32_t value) {
    store.WriteInteger(setting.section, setting.key, value);
}

void Write(TFastIniFile& store, const BoolSetting& setting, bool value) {
    store.WriteBool(setting.section, setting.key, value);
}

void Write(TFastIniFile& store, const FloatSetting& setting, double value) {
    store.WriteFloat(setting.section, setting.key, value);
}

void Write(TFastIniFile& store, const ColourSetting& setting, Colour value) {
    store.WriteInteger(setting.section, setting.key, static_cast<std::int32_t>(value));
}

std::vector<std::string> ReadNumberedList(const TFastIniFile& store, std::string_view section) {
    std::vector<std::string> values;
    // A missing section yields an empty list rather than an error.
    const TIniSection* found = store.FindSection(section);
    if (found == nullptr) {
        return values;
    }
    // The loop has no fixed bound and stops only at the first missing index: keys "0", "1" and "3"
    // give two values, and "3" is never read.
    for (std::size_t i = 0;; ++i) {
        const TIniParam* param = found->FindParam(std::to_string(i));
        if (param == nullptr) {
            break;
        }
        values.push_back(param->value);
    }
    return values;
}

void WriteNumberedList(TFastIniFile& store, std::string_view section,
                       std::span<const std::string> values) {
    // Deleting first removes keys beyond the new length: five stored values rewritten as three
    // leave only "0" to "2". An empty span removes the section and writes nothing.
    store.DeleteSection(section);
    for (std::size_t i = 0; i < values.size(); ++i) {
        store.WriteString(section, std::to_string(i), values[i]);
    }
}

std::int32_t EffectiveBusPeriod(std::int32_t stored) {
    return stored < kMinBusPeriod ? settings::kBusPeriod.defaultValue : stored;
}

std::int32_t CappedBusProcent(std::int32_t procent) {
    // Only the upper bound is applied: 120 becomes 90, while smaller values, negatives included,
    // pass through unchanged.
    return std::min(procent, kMaxBusProcent);
}

std::int32_t EffectiveBusProcent(std::int32_t stored) {
    // Only the low byte of the stored value counts, then the cap: 0x15A (346) keeps 0x5A, which is
    // 90; 0x1FF keeps 255, which is capped to 90.
    return CappedBusProcent(LowByte(stored));
}

namespace settings {

std::span<const AnySetting> Catalogue() {
    // A function-local static is built once, on the first call. Its entries are addresses of the
    // inline constexpr descriptors, not copies, and each entry's variant alternative tells a
    // caller which Read or Write overload fits. std::to_array takes the array's length from the
    // list.
    static const std::array kAll = std::to_array<AnySetting>({
        &kServer,
        &kPort,
        &kApplicationId,
        &kLogin,
        &kPassword,
        &kClientId,
        &kNetworkServer,
        &kSsl,
        &kSslCaFile,
        &kSslCertFile,
        &kSslKeyFile,
        &kDevKeySecret,
        &kUpdateServer,
        &kUpdatePackage,
        &kUpdatePublicKey,
        &kOui1,
        &kOui2,
        &kOui3,
        &kOui4,
        &kLog,
        &kLogMqtt,
        &kLbsSubscribe,
        &kLbsMaxStations,
        &kDebugPanel,
        &kSyncTime,
        &kBusPeriod,
        &kBusPeriodEnable,
        &kBusProcent,
        &kMapVisible,
        &kDeleteTask,
        &kHistoryDays,
        &kFormJoinOpen,
        &kFormBusTableOpen,
        &kFormLbsOpen,
        &kFormSendPacketsOpen,
        &kFind,
        &kBarType,
        &kBarSerNum,
        &kCFileName,
        &kMapFile,
        &kLogBus,
        &kLogTopics,
        &kTaskAttempts,
        &kTaskTimeout,
        &kTaskTimeoutCtrl,
        &kTaskMaxSize,
        &kSkinDir,
        &kSkinName,
        &kMapUnknownTimeout,
        &kMapLinksOnStart,
        &kMapMarker,
        &kGraphBackgroundColor,
        &kGraphGradientColor,
        &kGraphUseGradient,
        &kGraphKind,
        &kGraphFillColor,
        &kGraphQHorLines,
        &kGraphQVerLines,
        &kGraphQHorTextes,
        &kGraphPenWidth,
        &kGraphColor,
        &kGraphTextBackgroundColor,
        &kGraphTextColor,
        &kGraphAxiesColor,
        &kGraphTextFrameColor,
        &kGraphCurLineColor,
        &kMainPanelLeft,
        &kAppKeySerNum,
        &kBusSerNumNum,
        &kJoinSerNum,
        &kJoinAny,
        &kJoinLogLast,
        &kLbsAuto,
        &kLbsAutoPeriod,
        &kLbsPanelRight,
        &kModeDimm,
        &kModeTime,
        &kModeLevelOn,
        &kModeLevelOff,
        &kMqttLogSerNum,
        &kMqttLogLast,
        &kRadioPacketsToLast,
        &kSendPacketsToLast,
        &kSendPacketsSerNum,
        &kSendPacketsAny,
        &kBusTableSortCol,
        &kBusTableSortUp,
        &kBusTableAlarmPeriod,
        &kBusTableAuto,
        &kBusTableAutoPeriod,
        &kBusTableUseColor,
        &kSelTimeFrom,
        &kSelTimeTo,
        &kMapDimm,
    });
    // The returned span views the static array, so it stays valid for the rest of the program.
    return kAll;
}

}  // namespace settings
}  // namespace nocturna
