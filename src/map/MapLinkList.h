#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "map/MapLink.h"

namespace nocturna {

// The links of one unit, in the order they were added; the list owns them.
class MAP_LINK_LIST {
  public:
    MAP_LINK_LIST() = default;
    MAP_LINK_LIST(const MAP_LINK_LIST&) = delete;
    MAP_LINK_LIST& operator=(const MAP_LINK_LIST&) = delete;

    std::size_t Count() const { return links_.size(); }
    // Null outside 0..Count()-1.
    TMapLink* Item(std::size_t index);
    const TMapLink* Item(std::size_t index) const;
    // Frees the link; out-of-range indexes are ignored.
    void Delete(std::size_t index);
    void Clear();

    // The first link whose from or to is the picture: its index (-1 when none), the link.
    std::ptrdiff_t IndexOfTouching(const MapPicture* picture) const;
    TMapLink* FindTouching(const MapPicture* picture);

    // A new link on the map area (its view made by the factory), appended.
    TMapLink& Add(const MapLinkStyle& style, MapItemFactory& items);

    // UpdateFromTo on every link, or on those whose from or to is the picture.
    void UpdateAll();
    void UpdateTouching(const MapPicture* picture);

  private:
    std::vector<std::unique_ptr<TMapLink>> links_;
};

}  // namespace nocturna
