/*
 * Owns the unit objects in a vector of heap slots and keeps two hash indexes beside it, DevEUI to
 * object and picture to object, both pointing into those slots. GetOrAdd adds to all three, and
 * Delete, DeleteIf and Clear remove from all three, so a lookup never returns a freed object. The
 * indexes store no positions, so an erase that shifts the vector leaves them correct.
 */
#include "map/MapObjectList.h"

#include <algorithm>

namespace nocturna {

MAP_OBJECT_LIST::MAP_OBJECT_LIST(MapItemFactory& items) : items_(items) {}

MAP_OBJECT_LIST::~MAP_OBJECT_LIST() = default;

MAP_OBJECT* MAP_OBJECT_LIST::Item(std::size_t index) {
    return index < objects_.size() ? objects_[index].get() : nullptr;
}

const MAP_OBJECT* MAP_OBJECT_LIST::Item(std::size_t index) const {
    return index < objects_.size() ? objects_[index].get() : nullptr;
}

std::ptrdiff_t MAP_OBJECT_LIST::IndexOf(const MAP_OBJECT* object) const {
    const auto found = std::find_if(objects_.begin(), objects_.end(),
                                    [object](const auto& item) { return item.get() == object; });
    return found == objects_.end() ? -1 : found - objects_.begin();
}

MAP_OBJECT& MAP_OBJECT_LIST::GetOrAdd(const DevEui& devEui) {
    // A known DevEUI returns its object unchanged, so no DevEUI enters the list twice.
    if (MAP_OBJECT* found = Find(devEui)) {
        return *found;
    }
    auto object = std::make_unique<MAP_OBJECT>();
    object->devEui = devEui;
    object->icon = items_.CreatePicture(object->Picture());
    object->icon->SetPosition(kDefaultObjectPosition);
    // The reference survives push_back, which moves only the owning pointer, not the object.
    MAP_OBJECT& added = *object;
    objects_.push_back(std::move(object));
    byDevEui_.emplace(devEui, &added);
    byPicture_.emplace(added.icon.get(), &added);
    return added;
}

MAP_OBJECT* MAP_OBJECT_LIST::Find(const DevEui& devEui) {
    const auto found = byDevEui_.find(devEui);
    return found == byDevEui_.end() ? nullptr : found->second;
}

const MAP_OBJECT* MAP_OBJECT_LIST::Find(const DevEui& devEui) const {
    const auto found = byDevEui_.find(devEui);
    return found == byDevEui_.end() ? nullptr : found->second;
}

MAP_OBJECT* MAP_OBJECT_LIST::FindByPicture(const MapPicture* picture) {
    const auto found = byPicture_.find(picture);
    return found == byPicture_.end() ? nullptr : found->second;
}

const MAP_OBJECT* MAP_OBJECT_LIST::FindByPicture(const MapPicture* picture) const {
    const auto found = byPicture_.find(picture);
    return found == byPicture_.end() ? nullptr : found->second;
}

void MAP_OBJECT_LIST::Unindex(const MAP_OBJECT& object) {
    byDevEui_.erase(object.devEui);
    byPicture_.erase(object.icon.get());
}

void MAP_OBJECT_LIST::Delete(std::size_t index) {
    if (index >= objects_.size()) {
        return;
    }
    // Unindexed before the erase, while the object and its icon still exist to give both keys.
    Unindex(*objects_[index]);
    objects_.erase(objects_.begin() + static_cast<std::ptrdiff_t>(index));
}

std::size_t MAP_OBJECT_LIST::DeleteIf(const std::function<bool(const MAP_OBJECT&)>& pick) {
    // Unpicked objects keep their order at the front and picked ones go to the tail: [a, b*, c,
    // d*] becomes [a, c, b*, d*], and two are unindexed and erased.
    const auto first = std::stable_partition(
        objects_.begin(), objects_.end(), [&pick](const auto& object) { return !pick(*object); });
    const auto removed = static_cast<std::size_t>(objects_.end() - first);
    for (auto it = first; it != objects_.end(); ++it) {
        Unindex(**it);
    }
    objects_.erase(first, objects_.end());
    return removed;
}

void MAP_OBJECT_LIST::Clear() {
    byDevEui_.clear();
    byPicture_.clear();
    objects_.clear();
}

}  // namespace nocturna
