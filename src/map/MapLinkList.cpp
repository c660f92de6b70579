/*
 * Holds one unit's links as owned slots in the order Add appends them, found by index or by the
 * picture a link starts or ends at. Add builds the link first, so the factory can make its view
 * for it, then appends it; the picture lookups scan in order, so the first match wins.
 */
#include "map/MapLinkList.h"

namespace nocturna {
namespace {

bool Touches(const TMapLink& link, const MapPicture* picture) {
    // Compares pointers only; a null picture matches a link not yet given SetFromTo, whose from
    // and to are still null.
    return link.From() == picture || link.To() == picture;
}

}  // namespace

TMapLink* MAP_LINK_LIST::Item(std::size_t index) {
    return index < links_.size() ? links_[index].get() : nullptr;
}

const TMapLink* MAP_LINK_LIST::Item(std::size_t index) const {
    return index < links_.size() ? links_[index].get() : nullptr;
}

void MAP_LINK_LIST::Delete(std::size_t index) {
    if (index < links_.size()) {
        // Destroys the link; every later link moves down one index.
        links_.erase(links_.begin() + static_cast<std::ptrdiff_t>(index));
    }
}

void MAP_LINK_LIST::Clear() {
    links_.clear();
}

std::ptrdiff_t MAP_LINK_LIST::IndexOfTouching(const MapPicture* picture) const {
    for (std::size_t i = 0; i < links_.size(); ++i) {
        if (Touches(*links_[i], picture)) {
            return static_cast<std::ptrdiff_t>(i);
        }
    }
    return -1;
}

TMapLink* MAP_LINK_LIST::FindTouching(const MapPicture* picture) {
    const std::ptrdiff_t index = IndexOfTouching(picture);
    return index < 0 ? nullptr : links_[static_cast<std::size_t>(index)].get();
}

TMapLink& MAP_LINK_LIST::Add(const MapLinkStyle& style, MapItemFactory& items) {
    auto link = std::make_unique<TMapLink>(style);
    link->AttachView(items.CreateLinkView(*link));
    links_.push_back(std::move(link));
    return *links_.back();
}

void MAP_LINK_LIST::UpdateAll() {
    for (const auto& link : links_) {
        link->UpdateFromTo();
    }
}

void MAP_LINK_LIST::UpdateTouching(const MapPicture* picture) {
    for (const auto& link : links_) {
        if (Touches(*link, picture)) {
            link->UpdateFromTo();
        }
    }
}

}  // namespace nocturna
