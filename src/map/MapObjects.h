#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "device/BusLoraList.h"
#include "map/BsObjectList.h"
#include "map/LinkValue.h"
#include "map/MapLink.h"
#include "map/MapObjectList.h"
#include "storage/Clock.h"
#include "storage/SettingsCatalogue.h"

namespace nocturna {

// What the map's objects read and where their pictures go.
struct MapContext {
    // The unit registry: each unit object's state and hint come from its record.
    BUS_LORA_LIST& units;
    // Whether a station counts as available when its object is loaded or added and on
    // "Обновить состояние БС": on line in the base-station registry, or named by some
    // unit's current receptions (the main window's IsKnownGateway). None: never.
    std::function<bool(std::string_view idText)> isKnownGateway;
    // PC local seconds for the units' ages.
    const Clock& clock;
    // Makes the pictures and the link views on the map area; measures link labels.
    MapItemFactory& items;
    // The program's image-set cache; null: every object shows the built-in pictures.
    ImageSetSource* imageSets = nullptr;
    // The system's, for the power and the SNR in the hints.
    char decimalSeparator = '.';
};

// The unit and station objects of one map, their states, hints, pictures and links: every
// map operation other than the files. Main thread only; the map window owns it.
class MapObjects {
  public:
    explicit MapObjects(MapContext context);
    ~MapObjects();

    MapObjects(const MapObjects&) = delete;
    MapObjects& operator=(const MapObjects&) = delete;

    MAP_OBJECT_LIST& Units() { return units_; }
    const MAP_OBJECT_LIST& Units() const { return units_; }
    BS_OBJECT_LIST& Stations() { return stations_; }
    const BS_OBJECT_LIST& Stations() const { return stations_; }

    // Minutes after which a silent unit is unavailable; below 1 counts as 1. Stores only:
    // the caller refreshes all units when it changed.
    std::int32_t UnknownTimeout() const { return unknownTimeout_; }
    void SetUnknownTimeout(std::int32_t minutes);
    // How links are drawn and which value they show; a change rebuilds the shown links.
    LinkType GetLinkType() const { return linkStyle_.type; }
    void SetLinkType(LinkType type);
    LinkValueChoice ValueChoice() const { return valueChoice_; }
    void SetValueChoice(LinkValueChoice choice);

    // Frees every object and link.
    void Clear();

    // Units
    MAP_OBJECT& GetOrAddUnit(const DevEui& devEui) { return units_.GetOrAdd(devEui); }
    MAP_OBJECT* FindUnit(const DevEui& devEui) { return units_.Find(devEui); }
    MAP_OBJECT* FindUnitByPicture(const MapPicture* picture) {
        return units_.FindByPicture(picture);
    }
    void DeleteUnit(std::size_t index) { units_.Delete(index); }
    std::size_t DeleteSelectedUnits();
    // Places the picture (kept within the map's coordinate range), updates the unit's
    // links and brings the picture to the front.
    void MoveUnit(MAP_OBJECT& unit, MapPoint position);
    void SetSelected(MAP_OBJECT& unit, bool selected);
    // State, picture and hint from the unit registry.
    void RefreshUnit(MAP_OBJECT& unit);
    void RefreshUnit(MAP_OBJECT& unit, LocalSeconds now);
    // The router's refresh after an uplink: the unit's object, when the map has one.
    void RefreshUnit(const DevEui& devEui);
    // After "UnknownTimeout" changed.
    void RefreshAllUnits();
    // Every 30 s: units shown as heard whose last uplink is now too old are refreshed.
    void TimeoutSweep();

    // Stations
    BS_OBJECT& GetOrAddStation(std::string_view id) { return stations_.GetOrAdd(id); }
    BS_OBJECT* FindStation(std::string_view id) { return stations_.Find(id); }
    BS_OBJECT* FindStationByPicture(const MapPicture* picture) {
        return stations_.FindByPicture(picture);
    }
    // Drops the links that end at the station, then the station.
    void DeleteStation(std::size_t index);
    // Places the picture; the shown links that end at it follow.
    void MoveStation(BS_OBJECT& station, MapPoint position);
    // State, picture and hint from the station's available flag.
    void RefreshStation(BS_OBJECT& station);
    // The router's and the decoder's report: the station's object, if any, takes it.
    void SetStationAvailability(std::string_view id, bool onLine);
    // Available := IsKnownGateway of the station's ID.
    void ComputeAvailability(BS_OBJECT& station);
    // "Обновить состояние БС": every station's availability again, refreshed.
    void RefreshStationStates();

    // The object's image set by name from the cache; a set that cannot be loaded clears
    // the name and leaves the built-in pictures. False then.
    bool AttachImageSet(MAP_OBJECT& unit);
    bool AttachImageSet(BS_OBJECT& station);
    // After the built-in pictures changed: every picture shown again, links following.
    void ApplyPictures();

    // Links
    // show_links := flag, then the unit's links are built again.
    void ShowLinks(MAP_OBJECT& unit, bool show);
    void ShowAllLinks(bool show);
    // After an uplink of the unit: its links built again when shown, without deleting.
    void UpdateLinks(const DevEui& devEui);
    // Builds the unit's links from its current receptions (see the .cpp).
    void BuildLinks(MAP_OBJECT& unit, bool deleteFirst);
    // Adds a link from the unit to the station as a links file gives it.
    TMapLink& AddLink(MAP_OBJECT& unit, BS_OBJECT& station, float value);
    // Deletes the links of every unit.
    void ClearAllLinks();
    std::size_t LinkCount() const;

    LocalSeconds Now() const;
    // The unit's record in the registry, or null.
    const BUS_LORA* Record(const DevEui& devEui) const;

  private:
    void ShowPicture(MAP_OBJECT& unit);

    MapContext context_;
    MapLinkStyle linkStyle_;
    LinkValueChoice valueChoice_ = LinkValueChoice::RssiSnr;
    std::int32_t unknownTimeout_ = settings::kMapUnknownTimeout.defaultValue;
    // Units before stations: unit links point at station pictures, so units go first.
    BS_OBJECT_LIST stations_;
    MAP_OBJECT_LIST units_;
};

}  // namespace nocturna
