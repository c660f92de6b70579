#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "map/BsObject.h"
#include "storage/AsciiCase.h"

namespace nocturna {

// The base-station objects of a map, found by ID text without regard to ASCII case (the
// object keeps the upper-cased ID) and by picture.
class BS_OBJECT_LIST {
  public:
    explicit BS_OBJECT_LIST(MapItemFactory& items);
    ~BS_OBJECT_LIST();

    BS_OBJECT_LIST(const BS_OBJECT_LIST&) = delete;
    BS_OBJECT_LIST& operator=(const BS_OBJECT_LIST&) = delete;

    std::size_t Count() const { return objects_.size(); }
    BS_OBJECT* Item(std::size_t index);
    const BS_OBJECT* Item(std::size_t index) const;
    std::ptrdiff_t IndexOf(const BS_OBJECT* object) const;

    // The object whose ID matches, or a new one with the upper-cased ID appended: picture at
    // (8, 8) showing the built-in unknown-station picture, unavailable.
    BS_OBJECT& GetOrAdd(std::string_view id);
    BS_OBJECT* Find(std::string_view id);
    const BS_OBJECT* Find(std::string_view id) const;
    BS_OBJECT* FindByPicture(const MapPicture* picture);
    const BS_OBJECT* FindByPicture(const MapPicture* picture) const;

    // Frees the object with its picture. Links of units that end at it are the map's to
    // drop first (MapObjects::DeleteStation does both).
    void Delete(std::size_t index);
    void Clear();

  private:
    MapItemFactory& items_;
    std::vector<std::unique_ptr<BS_OBJECT>> objects_;
    std::unordered_map<std::string, BS_OBJECT*, AsciiCaseHash, AsciiCaseEqual> byId_;
    std::unordered_map<const MapPicture*, BS_OBJECT*> byPicture_;
};

}  // namespace nocturna
