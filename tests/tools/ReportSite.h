#pragma once

#include "device/BusLoraList.h"
#include "device/DevEui.h"
#include "tools/report/SystemReport.h"

namespace nocturna::testing {

// A small site for the report: four stations on the map of which three work, and three
// units: one heard by two stations with every value reported, one placed on the map but
// never heard, one heard with only its current (a lamp that is off).
struct ReportSite {
    static constexpr LocalSeconds kNow = 1700010800;

    BUS_LORA_LIST registry;
    SystemReportInput input;

    static void AddReception(BUS_LORA& unit, std::string_view gateway, std::int32_t rssi,
                             double snr) {
        Reception& reception = unit.receptions[static_cast<std::size_t>(unit.receptionCount++)];
        reception.rssi = rssi;
        reception.snr = snr;
        reception.gateway = GatewayFromText(gateway);
    }

    ReportSite() {
        input.mapName = "Парк Победы";
        input.stations = {{"00800000A0000910", "Крыша школы", true},
                          {"00800000A0000911", "Опора 17", true},
                          {"00800000A0000912", "", false},
                          {"00800000A0000913", "Котельная", true}};
        input.units = {{DevEuiFromText("0102030000000005"), "Ул. Ленина, 1", 1},
                       {DevEuiFromText("0102030000000007"), "Склад", 0},
                       {DevEuiFromText("0102030000000009"), "", 2}};

        BUS_LORA& full = registry.Add(DevEuiFromText("0102030000000005"));
        full.mode.Set(1);
        full.dimming.Set(200);
        full.voltage.Set(230);
        full.current.Set(410);
        full.power.Set(123);
        full.version.Set(0x0103);
        full.dataRate = 5;
        full.unitTime.Set(static_cast<std::uint32_t>(kNow - 75));
        full.pcTimeAtReport = kNow;
        AddReception(full, "00800000A0000910", -80, 7.5);
        AddReception(full, "00800000a0000911", -95, -3.0);

        BUS_LORA& off = registry.Add(DevEuiFromText("0102030000000009"));
        off.current.Set(30);
        off.dataRate = 0;
    }
};

}  // namespace nocturna::testing
