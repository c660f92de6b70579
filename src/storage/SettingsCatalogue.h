#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "storage/Colour.h"
#include "storage/IniFile.h"

namespace nocturna {

// Every key of the settings file with its type and default, named once. Callers read and
// write through these descriptors so no default is spelled twice.

struct TextSetting {
    std::string_view section;
    std::string_view key;
    std::string_view defaultValue;
};
struct IntSetting {
    std::string_view section;
    std::string_view key;
    std::int32_t defaultValue;
};
struct BoolSetting {
    std::string_view section;
    std::string_view key;
    bool defaultValue;
};
struct FloatSetting {
    std::string_view section;
    std::string_view key;
    double defaultValue;
};
struct ColourSetting {
    std::string_view section;
    std::string_view key;
    Colour defaultValue;
};

std::string Read(const TFastIniFile& store, const TextSetting& setting);
std::int32_t Read(const TFastIniFile& store, const IntSetting& setting);
bool Read(const TFastIniFile& store, const BoolSetting& setting);
double Read(const TFastIniFile& store, const FloatSetting& setting);
Colour Read(const TFastIniFile& store, const ColourSetting& setting);

// For keys whose default is the caller's current state (a panel's width, the skin name).
std::string ReadOr(const TFastIniFile& store, const TextSetting& setting, std::string_view current);
std::int32_t ReadOr(const TFastIniFile& store, const IntSetting& setting, std::int32_t current);

void Write(TFastIniFile& store, const TextSetting& setting, std::string_view value);
void Write(TFastIniFile& store, const IntSetting& setting, std::int32_t value);
void Write(TFastIniFile& store, const BoolSetting& setting, bool value);
void Write(TFastIniFile& store, const FloatSetting& setting, double value);
void Write(TFastIniFile& store, const ColourSetting& setting, Colour value);

// Lists kept as keys "0", "1", ... read in order up to the first missing one.
std::vector<std::string> ReadNumberedList(const TFastIniFile& store, std::string_view section);
// Deletes the section and writes the list anew.
void WriteNumberedList(TFastIniFile& store, std::string_view section,
                       std::span<const std::string> values);

// The unit period in seconds as used: values below 30 mean the default.
std::int32_t EffectiveBusPeriod(std::int32_t stored);
// The period spread may vary a unit's period by at most this many percent.
inline constexpr std::int32_t kMaxBusProcent = 90;
std::int32_t CappedBusProcent(std::int32_t procent);
// The period spread in percent as used: the low byte, at most 90.
std::int32_t EffectiveBusProcent(std::int32_t stored);

namespace settings {

inline constexpr std::string_view kSetup = "SETUP";
inline constexpr std::string_view kName = "Name";
inline constexpr std::string_view kTask = "TASK";
inline constexpr std::string_view kSkin = "Skin";
inline constexpr std::string_view kMap = "Map";
inline constexpr std::string_view kGraph = "Graph";
inline constexpr std::string_view kPeriodExclude = "PeriodExclude";
inline constexpr std::string_view kFormRadioPackets = "FormRadioPackets";

inline constexpr std::string_view kSettingsFile = "Kandela.ini";
inline constexpr std::string_view kDataFolderName = "Kandela";

// The broker a fresh installation points at; operators set theirs in the settings window.
inline constexpr std::string_view kDefaultBroker = "127.0.0.1";

// SETUP
inline constexpr TextSetting kServer{kSetup, "Server", kDefaultBroker};
// The ports a fresh setting offers without and with TLS.
inline constexpr std::string_view kPlainPort = "1883";
inline constexpr std::string_view kTlsPort = "8883";
inline constexpr TextSetting kPort{kSetup, "Port", kPlainPort};
inline constexpr TextSetting kApplicationId{kSetup, "ApplicationID", "1"};
inline constexpr TextSetting kLogin{kSetup, "Login", ""};
inline constexpr TextSetting kPassword{kSetup, "Password", ""};
inline constexpr TextSetting kClientId{kSetup, "ClientID", ""};
// The network server's MQTT shape: "legacy", "event", "v4" or "tts" (device/ServerFormat.h);
// taken at the next connection.
inline constexpr TextSetting kNetworkServer{kSetup, "NetworkServer", "legacy"};
// TLS to the broker: the "ssl" box, the CA to trust (empty: the system's), the client
// certificate and its key (PEM files) for brokers that ask for one.
inline constexpr BoolSetting kSsl{kSetup, "SSL", false};
inline constexpr TextSetting kSslCaFile{kSetup, "SSLCAFile", ""};
inline constexpr TextSetting kSslCertFile{kSetup, "SSLCertFile", ""};
inline constexpr TextSetting kSslKeyFile{kSetup, "SSLKeyFile", ""};
// The secret the AppKeys of new units are derived from: made at random on first use and
// stored sealed like the password.
inline constexpr TextSetting kDevKeySecret{kSetup, "DevKeySecret", ""};
// The update check: the server's base address (empty: no update server), the package's
// path below it (the history "release_r.txt" and the signature, the package's name with
// ".sig", beside it) and the publisher's Ed25519 public key in Base64.
inline constexpr TextSetting kUpdateServer{kSetup, "UpdateServer", ""};
inline constexpr TextSetting kUpdatePackage{kSetup, "UpdatePackage",
                                            "/update/kandela/nocturna_amd64.deb"};
inline constexpr TextSetting kUpdatePublicKey{kSetup, "UpdatePublicKey", ""};
inline constexpr IntSetting kOui1{kSetup, "OUI1", 1};
inline constexpr IntSetting kOui2{kSetup, "OUI2", 2};
inline constexpr IntSetting kOui3{kSetup, "OUI3", 3};
inline constexpr IntSetting kOui4{kSetup, "OUI4", 0};
inline constexpr BoolSetting kLog{kSetup, "Log", false};
inline constexpr BoolSetting kLogMqtt{kSetup, "LogMQTT", false};
inline constexpr BoolSetting kLbsSubscribe{kSetup, "LbsSubscribe", false};
// The most base stations the registry takes; outside IDs beyond it are refused.
inline constexpr IntSetting kLbsMaxStations{kSetup, "LbsMaxStations", 1000};
inline constexpr BoolSetting kDebugPanel{kSetup, "DebugPanel", false};
inline constexpr BoolSetting kSyncTime{kSetup, "SyncTime", true};
inline constexpr IntSetting kBusPeriod{kSetup, "BusPeriod", 1800};
inline constexpr BoolSetting kBusPeriodEnable{kSetup, "BusPeriodEnable", false};
inline constexpr IntSetting kBusProcent{kSetup, "BusProcent", 20};
inline constexpr BoolSetting kMapVisible{kSetup, "MapVisible", false};
inline constexpr BoolSetting kDeleteTask{kSetup, "DeleteTask", true};
// Days of history kept; 0 keeps everything.
inline constexpr IntSetting kHistoryDays{kSetup, "HistoryDays", 90};
// A libpq connection string of the site's shared history server; empty: the data folder's
// SQLite file. Its password is kept sealed apart, in "HistoryPassword".
inline constexpr TextSetting kHistoryServer{kSetup, "HistoryServer", ""};
inline constexpr TextSetting kHistoryPassword{kSetup, "HistoryPassword", ""};
inline constexpr BoolSetting kFormJoinOpen{kSetup, "FormJoin", false};
inline constexpr BoolSetting kFormBusTableOpen{kSetup, "FormBusTable", false};
inline constexpr BoolSetting kFormAlarmsOpen{kSetup, "FormAlarms", false};
inline constexpr BoolSetting kFormLbsOpen{kSetup, "FormLbs", false};
inline constexpr BoolSetting kFormSendPacketsOpen{kSetup, "FormSendPackets", false};
inline constexpr IntSetting kFind{kSetup, "Find", 0};
inline constexpr TextSetting kBarType{kSetup, "BarType", "БУС 010203"};
inline constexpr TextSetting kBarSerNum{kSetup, "BarSerNum", ""};
inline constexpr TextSetting kCFileName{kSetup, "CFileName", ""};
inline constexpr TextSetting kMapFile{kSetup, "Map", ""};

// Name (the section is literally called so)
inline constexpr BoolSetting kLogBus{kName, "LogBus", false};
inline constexpr BoolSetting kLogTopics{kName, "LogTopics", false};

// TASK: job defaults
inline constexpr IntSetting kTaskAttempts{kTask, "Att", 50};
inline constexpr IntSetting kTaskTimeout{kTask, "Timeout", 10000};
// What the edit prompt offers when the key is missing.
inline constexpr std::int32_t kTaskTimeoutPromptDefault = 3000;
inline constexpr IntSetting kTaskTimeoutCtrl{kTask, "TimeoutCtrl", 30000};
inline constexpr IntSetting kTaskMaxSize{kTask, "MaxSize", 224};
inline constexpr std::int32_t kTaskMaxSizeMin = 32;
inline constexpr std::int32_t kTaskMaxSizeMax = 224;

// Skin
inline constexpr TextSetting kSkinDir{kSkin, "SkinDir", "Skins"};
inline constexpr TextSetting kSkinName{kSkin, "SkinName", ""};

// Map
inline constexpr IntSetting kMapUnknownTimeout{kMap, "UnknownTimeout", 30};
inline constexpr BoolSetting kMapLinksOnStart{kMap, "LinksOnStart", false};
inline constexpr IntSetting kMapMarker{kMap, "Marker", 0};

// Graph
inline constexpr ColourSetting kGraphBackgroundColor{kGraph, "BackgroundColor", 0xFF8000};
inline constexpr ColourSetting kGraphGradientColor{kGraph, "GradientColor", 0xFFFFFF};
inline constexpr BoolSetting kGraphUseGradient{kGraph, "UseGradient", true};
inline constexpr IntSetting kGraphKind{kGraph, "Kind", 1};
inline constexpr ColourSetting kGraphFillColor{kGraph, "FillColor", 0xFFFFFF};
inline constexpr IntSetting kGraphQHorLines{kGraph, "QHorLines", 4};
inline constexpr IntSetting kGraphQVerLines{kGraph, "QVerLines", 1};
inline constexpr IntSetting kGraphQHorTextes{kGraph, "QHorTextes", 5};
inline constexpr IntSetting kGraphPenWidth{kGraph, "PenWidth", 1};
inline constexpr ColourSetting kGraphColor{kGraph, "GraphColor", 0};
inline constexpr ColourSetting kGraphTextBackgroundColor{kGraph, "TextBackgroundColor", 0xFFFF};
inline constexpr ColourSetting kGraphTextColor{kGraph, "TextColor", 0};
inline constexpr ColourSetting kGraphAxiesColor{kGraph, "AxiesColor", 0};
inline constexpr ColourSetting kGraphTextFrameColor{kGraph, "TextFrameColor", 0};
inline constexpr ColourSetting kGraphCurLineColor{kGraph, "CurLineColor", 0xFF00FF};

// Window sections: extra keys beside the placement.
inline constexpr IntSetting kMainPanelLeft{"FormMainMQTT", "PanelLeft", 0};  // current width
inline constexpr IntSetting kAppKeySerNum{"FormAppKey", "SerNum", 1};
inline constexpr TextSetting kBusSerNumNum{"FormBusSerNum", "Num", "0"};
inline constexpr IntSetting kJoinSerNum{"FormJoin", "SerNum", 0};
inline constexpr BoolSetting kJoinAny{"FormJoin", "Any", true};
inline constexpr BoolSetting kJoinLogLast{"FormJoin", "LogLast", true};
inline constexpr BoolSetting kLbsAuto{"FormLbs", "Auto", false};
inline constexpr IntSetting kLbsAutoPeriod{"FormLbs", "AutoPeriod", 30};
inline constexpr IntSetting kLbsPanelRight{"FormLbs", "PanelRight", 0};  // current width
inline constexpr IntSetting kModeDimm{"FormMode", "Dimm", 255};
inline constexpr IntSetting kModeTime{"FormMode", "Time", 120};
inline constexpr IntSetting kModeLevelOn{"FormMode", "LevelOn", 118};
inline constexpr IntSetting kModeLevelOff{"FormMode", "LevelOff", 138};
inline constexpr IntSetting kMqttLogSerNum{"FormMqttLog", "SerNum", 0};
inline constexpr BoolSetting kMqttLogLast{"FormMqttLog", "Last", false};
inline constexpr BoolSetting kRadioPacketsToLast{kFormRadioPackets, "ToLast", true};
inline constexpr std::string_view kRadioPacketsGrid = "RadioPacketsSG";
inline constexpr BoolSetting kSendPacketsToLast{"FormSendPackets", "ToLast", true};
inline constexpr IntSetting kSendPacketsSerNum{"FormSendPackets", "SerNum", 0};
inline constexpr BoolSetting kSendPacketsAny{"FormSendPackets", "Any", true};
inline constexpr std::string_view kSendPacketsGrid = "SendPacketsSG";
inline constexpr IntSetting kBusTableSortCol{"FormBusTable", "TableSortCol", 1};
inline constexpr BoolSetting kBusTableSortUp{"FormBusTable", "TableSortUp", true};
inline constexpr IntSetting kBusTableAlarmPeriod{"FormBusTable", "AlarmPeriod", 1800};
inline constexpr BoolSetting kBusTableAuto{"FormBusTable", "Auto", false};
inline constexpr IntSetting kBusTableAutoPeriod{"FormBusTable", "AutoPeriod", 10};
inline constexpr BoolSetting kBusTableUseColor{"FormBusTable", "UseColor", true};
inline constexpr FloatSetting kSelTimeFrom{"FormSelTime2", "From", 0.0};
inline constexpr FloatSetting kSelTimeTo{"FormSelTime2", "To", 0.0};
inline constexpr TextSetting kMapDimm{"FormMap", "Dimm", "255"};
// Read only: the text the add-station prompt opens with.
inline constexpr TextSetting kMapSerNum{"FormMap", "SerNum", "1"};

// Per-station sections named after the station: relay follows its schedule.
inline constexpr std::string_view kRelayKeys[] = {"Rele1", "Rele2", "Rele3"};
inline constexpr bool kRelayFollowsScheduleDefault = false;

using AnySetting = std::variant<const TextSetting*, const IntSetting*, const BoolSetting*,
                                const FloatSetting*, const ColourSetting*>;

// Every fixed key above, for listing and checking.
std::span<const AnySetting> Catalogue();

}  // namespace settings
}  // namespace nocturna
