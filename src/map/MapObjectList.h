#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "map/MapObject.h"

namespace nocturna {

// The unit objects of a map in list order, owned by the list. Found by DevEUI and by
// picture through indexes kept beside the list, so a map of ten thousand units costs no
// scan per uplink or mouse event.
class MAP_OBJECT_LIST {
  public:
    explicit MAP_OBJECT_LIST(MapItemFactory& items);
    ~MAP_OBJECT_LIST();

    MAP_OBJECT_LIST(const MAP_OBJECT_LIST&) = delete;
    MAP_OBJECT_LIST& operator=(const MAP_OBJECT_LIST&) = delete;

    std::size_t Count() const { return objects_.size(); }
    // Null outside 0..Count()-1.
    MAP_OBJECT* Item(std::size_t index);
    const MAP_OBJECT* Item(std::size_t index) const;
    // -1 when absent.
    std::ptrdiff_t IndexOf(const MAP_OBJECT* object) const;

    // The object of this DevEUI, or a new one appended: its picture at (8, 8) showing the
    // built-in unknown-unit picture, state 0, not selected, no location, no image set.
    MAP_OBJECT& GetOrAdd(const DevEui& devEui);
    MAP_OBJECT* Find(const DevEui& devEui);
    const MAP_OBJECT* Find(const DevEui& devEui) const;
    MAP_OBJECT* FindByPicture(const MapPicture* picture);
    const MAP_OBJECT* FindByPicture(const MapPicture* picture) const;

    // Frees the object with its picture and links; out-of-range indexes are ignored.
    void Delete(std::size_t index);
    // Frees every object the predicate picks, keeping the order of the rest; one pass.
    std::size_t DeleteIf(const std::function<bool(const MAP_OBJECT&)>& pick);
    void Clear();

  private:
    void Unindex(const MAP_OBJECT& object);

    MapItemFactory& items_;
    std::vector<std::unique_ptr<MAP_OBJECT>> objects_;
    std::unordered_map<DevEui, MAP_OBJECT*, DevEuiHash> byDevEui_;
    std::unordered_map<const MapPicture*, MAP_OBJECT*> byPicture_;
};

}  // namespace nocturna
