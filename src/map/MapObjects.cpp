/*
 * Ties the map's unit and station objects to the context's unit registry, clock, station check and
 * image-set cache. A unit's state and hint come from DescribeUnit over its record, a station's
 * from its available flag, and each picture is then shown from them. Links belong to units but end
 * at station pictures, so every path here that frees or moves a station, or changes picture sizes,
 * drops or updates those links too. All links read the one linkStyle_, so a change of type reaches
 * them at once.
 */
#include "map/MapObjects.h"

#include <algorithm>

#include "map/MapHints.h"

namespace nocturna {
namespace {

constexpr std::int64_t kSecondsPerMinute = 60;

// Clamps the record's count to 0..kMaxReceptions, so a negative or oversized count never makes the
// loop read more than kMaxReceptions receptions; -3 gives 0.
std::size_t CurrentReceptions(const BUS_LORA& unit) {
    return static_cast<std::size_t>(std::clamp<std::int32_t>(
        unit.receptionCount, 0, static_cast<std::int32_t>(kMaxReceptions)));
}

// Searches again after each delete, which shifts later links down: matches at 0 and 2 leave one at
// 1, and the loop ends on -1.
void DropLinksTo(MAP_OBJECT& unit, const MapPicture* picture) {
    for (std::ptrdiff_t i = unit.links.IndexOfTouching(picture); i >= 0;
         i = unit.links.IndexOfTouching(picture)) {
        unit.links.Delete(static_cast<std::size_t>(i));
    }
}

}  // namespace

// Links hold a reference to linkStyle_; units_, declared after it, is destroyed first, so no link
// outlives the style it reads.
MapObjects::MapObjects(MapContext context)
    : context_(std::move(context)),
      linkStyle_{LinkType::Marker, &context_.items},
      stations_(context_.items),
      units_(context_.items) {}

MapObjects::~MapObjects() = default;

LocalSeconds MapObjects::Now() const {
    return PcLocalSeconds(context_.clock);
}

const BUS_LORA* MapObjects::Record(const DevEui& devEui) const {
    return context_.units.FindByDevEUI(devEui);
}

void MapObjects::SetUnknownTimeout(std::int32_t minutes) {
    // Zero or negative becomes 1, so the sweep's limit is at least 60 seconds.
    unknownTimeout_ = std::max<std::int32_t>(minutes, 1);
}

void MapObjects::SetLinkType(LinkType type) {
    if (type == linkStyle_.type) {
        return;
    }
    linkStyle_.type = type;
    // Only units showing links are rebuilt, with deleteFirst, so their links are remade from the
    // current receptions.
    for (std::size_t i = 0; i < units_.Count(); ++i) {
        MAP_OBJECT& unit = *units_.Item(i);
        if (unit.showLinks) {
            BuildLinks(unit, true);
        }
    }
}

void MapObjects::SetValueChoice(LinkValueChoice choice) {
    if (choice == valueChoice_) {
        return;
    }
    valueChoice_ = choice;
    for (std::size_t i = 0; i < units_.Count(); ++i) {
        MAP_OBJECT& unit = *units_.Item(i);
        if (unit.showLinks) {
            BuildLinks(unit, true);
        }
    }
}

void MapObjects::Clear() {
    // Units first: their links point at station pictures, which must outlive them.
    units_.Clear();
    stations_.Clear();
}

std::size_t MapObjects::DeleteSelectedUnits() {
    return units_.DeleteIf([](const MAP_OBJECT& unit) { return unit.selected; });
}

void MapObjects::MoveUnit(MAP_OBJECT& unit, MapPoint position) {
    // Links updated after the move join the new centre; the picture is raised last, above them.
    unit.icon->SetPosition(ClampPoint(position));
    unit.links.UpdateAll();
    unit.icon->BringToFront();
}

void MapObjects::SetSelected(MAP_OBJECT& unit, bool selected) {
    unit.selected = selected;
    ShowPicture(unit);
}

void MapObjects::ShowPicture(MAP_OBJECT& unit) {
    unit.icon->Show(unit.Picture());
}

void MapObjects::RefreshUnit(MAP_OBJECT& unit) {
    RefreshUnit(unit, Now());
}

void MapObjects::RefreshUnit(MAP_OBJECT& unit, LocalSeconds now) {
    // DescribeUnit gets the previous state and the record, null when the registry has no such
    // unit, and returns the new state and hint.
    const UnitAppearance appearance =
        DescribeUnit({context_.units.FindByDevEUI(unit.devEui), unit.devEui, unit.location, now,
                      unknownTimeout_, unit.state, context_.decimalSeparator});
    unit.state = appearance.state;
    unit.icon->SetHint(appearance.hint);
    ShowPicture(unit);
}

void MapObjects::RefreshUnit(const DevEui& devEui) {
    if (MAP_OBJECT* unit = units_.Find(devEui)) {
        RefreshUnit(*unit);
    }
}

void MapObjects::RefreshAllUnits() {
    const LocalSeconds now = Now();
    for (std::size_t i = 0; i < units_.Count(); ++i) {
        RefreshUnit(*units_.Item(i), now);
    }
}

void MapObjects::TimeoutSweep() {
    const LocalSeconds now = Now();
    // Minutes to seconds: a timeout of 5 gives 300, so a unit silent 300 s or more is refreshed.
    const std::int64_t timeout = static_cast<std::int64_t>(unknownTimeout_) * kSecondsPerMinute;
    for (std::size_t i = 0; i < units_.Count(); ++i) {
        MAP_OBJECT& object = *units_.Item(i);
        if (object.state == kUnitUnavailable) {
            continue;
        }
        const BUS_LORA* unit = context_.units.FindByDevEUI(object.devEui);
        if (unit != nullptr && unit->SecondsSinceLastPacket(now) >= timeout) {
            RefreshUnit(object, now);
        }
    }
}

void MapObjects::DeleteStation(std::size_t index) {
    const BS_OBJECT* station = stations_.Item(index);
    if (station == nullptr) {
        return;
    }
    // A link must never outlive the picture it ends at.
    for (std::size_t i = 0; i < units_.Count(); ++i) {
        DropLinksTo(*units_.Item(i), station->icon.get());
    }
    // Deleted only after the loop, since station points into the list and Delete frees it.
    stations_.Delete(index);
}

void MapObjects::MoveStation(BS_OBJECT& station, MapPoint position) {
    station.icon->SetPosition(ClampPoint(position));
    for (std::size_t i = 0; i < units_.Count(); ++i) {
        MAP_OBJECT& unit = *units_.Item(i);
        if (unit.showLinks) {
            // Only links ending at this picture are updated, and only on units whose links are
            // shown.
            unit.links.UpdateTouching(station.icon.get());
        }
    }
    station.icon->BringToFront();
}

void MapObjects::RefreshStation(BS_OBJECT& station) {
    station.state = station.available ? kStationAvailable : kStationUnavailable;
    station.icon->SetHint(StationHint(station.id, station.location, station.available));
    station.icon->Show(station.Picture());
}

void MapObjects::SetStationAvailability(std::string_view id, bool onLine) {
    if (BS_OBJECT* station = stations_.Find(id)) {
        station->available = onLine;
        RefreshStation(*station);
    }
}

void MapObjects::ComputeAvailability(BS_OBJECT& station) {
    station.available = context_.isKnownGateway && context_.isKnownGateway(station.id);
}

void MapObjects::RefreshStationStates() {
    for (std::size_t i = 0; i < stations_.Count(); ++i) {
        BS_OBJECT& station = *stations_.Item(i);
        ComputeAvailability(station);
        RefreshStation(station);
    }
}

bool MapObjects::AttachImageSet(MAP_OBJECT& unit) {
    // Reset first, so an empty or failed name leaves the built-in pictures; an empty name still
    // returns true.
    unit.imageSet = nullptr;
    bool attached = true;
    if (!unit.imageSetName.empty()) {
        unit.imageSet = context_.imageSets != nullptr
                            ? context_.imageSets->GetImageSet(unit.imageSetName, ImageSetKind::Unit)
                            : nullptr;
        // A failed load, or no cache at all, clears the name so the object no longer names a set
        // it cannot show.
        if (unit.imageSet == nullptr) {
            unit.imageSetName.clear();
            attached = false;
        }
    }
    ShowPicture(unit);
    // The picture's size may have changed, and the links start at its centre.
    unit.links.UpdateAll();
    return attached;
}

bool MapObjects::AttachImageSet(BS_OBJECT& station) {
    station.imageSet = nullptr;
    bool attached = true;
    if (!station.imageSetName.empty()) {
        station.imageSet =
            context_.imageSets != nullptr
                ? context_.imageSets->GetImageSet(station.imageSetName, ImageSetKind::Station)
                : nullptr;
        if (station.imageSet == nullptr) {
            station.imageSetName.clear();
            attached = false;
        }
    }
    station.icon->Show(station.Picture());
    return attached;
}

void MapObjects::ApplyPictures() {
    // Stations first, so their new sizes are in place when the unit links below recompute both
    // ends.
    for (std::size_t i = 0; i < stations_.Count(); ++i) {
        BS_OBJECT& station = *stations_.Item(i);
        station.icon->Show(station.Picture());
    }
    // Pictures of another size move the centres the links join.
    for (std::size_t i = 0; i < units_.Count(); ++i) {
        MAP_OBJECT& unit = *units_.Item(i);
        ShowPicture(unit);
        unit.links.UpdateAll();
    }
}

void MapObjects::ShowLinks(MAP_OBJECT& unit, bool show) {
    unit.showLinks = show;
    // deleteFirst always: showing builds afresh, and hiding frees the links, because BuildLinks
    // clears them before it checks showLinks.
    BuildLinks(unit, true);
}

void MapObjects::ShowAllLinks(bool show) {
    for (std::size_t i = 0; i < units_.Count(); ++i) {
        ShowLinks(*units_.Item(i), show);
    }
}

void MapObjects::UpdateLinks(const DevEui& devEui) {
    MAP_OBJECT* unit = units_.Find(devEui);
    if (unit != nullptr && unit->showLinks) {
        // Without deleting, the existing link is reused and only its ends, label and value are set
        // again.
        BuildLinks(*unit, false);
    }
}

// A unit has at most one link: the first link touching its picture is reused for every
// reception whose station is on the map, so it ends at the last of them.
void MapObjects::BuildLinks(MAP_OBJECT& object, bool deleteFirst) {
    if (deleteFirst) {
        object.links.Clear();
    }
    if (!object.showLinks) {
        return;
    }
    const BUS_LORA* unit = context_.units.FindByDevEUI(object.devEui);
    if (unit == nullptr) {
        return;
    }
    MapPicture* from = object.icon.get();
    // Receptions whose gateway has no station on this map add no link.
    for (std::size_t i = 0; i < CurrentReceptions(*unit); ++i) {
        const Reception& reception = unit->receptions[i];
        BS_OBJECT* station = stations_.Find(GatewayText(reception.gateway));
        if (station == nullptr) {
            continue;
        }
        // Every link of the unit starts at its picture, so this finds its first link, whichever
        // station it ends at.
        TMapLink* link = object.links.FindTouching(from);
        if (link == nullptr) {
            link = &object.links.Add(linkStyle_, context_.items);
        }
        const float value = LinkValue(reception, valueChoice_);
        link->SetFromTo(from, station->icon.get(), LinkLabel(value), value);
        from->BringToFront();
    }
}

TMapLink& MapObjects::AddLink(MAP_OBJECT& unit, BS_OBJECT& station, float value) {
    TMapLink& link = unit.links.Add(linkStyle_, context_.items);
    link.SetFromTo(unit.icon.get(), station.icon.get(), LinkLabel(value), value);
    return link;
}

void MapObjects::ClearAllLinks() {
    for (std::size_t i = 0; i < units_.Count(); ++i) {
        units_.Item(i)->links.Clear();
    }
}

std::size_t MapObjects::LinkCount() const {
    std::size_t count = 0;
    for (std::size_t i = 0; i < units_.Count(); ++i) {
        count += units_.Item(i)->links.Count();
    }
    return count;
}

}  // namespace nocturna
