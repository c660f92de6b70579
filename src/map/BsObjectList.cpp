/*
 * Owns the map's base-station objects and two indexes over them: the ID text, compared without
 * regard to ASCII case, and the picture shown for each object. Objects live on the heap behind
 * unique_ptr, so the raw pointers in both maps stay valid while the vector grows. GetOrAdd, Delete
 * and Clear keep all three containers in step.
 */
#include "map/BsObjectList.h"

#include <algorithm>

namespace nocturna {
namespace {

std::string AsciiUpper(std::string_view text) {
    std::string upper(text);
    // Only a to z are changed; every other byte, non-ASCII ones included, is kept as it is.
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; });
    return upper;
}

}  // namespace

BS_OBJECT_LIST::BS_OBJECT_LIST(MapItemFactory& items) : items_(items) {}

BS_OBJECT_LIST::~BS_OBJECT_LIST() = default;

BS_OBJECT* BS_OBJECT_LIST::Item(std::size_t index) {
    return index < objects_.size() ? objects_[index].get() : nullptr;
}

const BS_OBJECT* BS_OBJECT_LIST::Item(std::size_t index) const {
    return index < objects_.size() ? objects_[index].get() : nullptr;
}

std::ptrdiff_t BS_OBJECT_LIST::IndexOf(const BS_OBJECT* object) const {
    const auto found = std::find_if(objects_.begin(), objects_.end(),
                                    [object](const auto& item) { return item.get() == object; });
    // Linear search by address; -1 when the object is not in the list.
    return found == objects_.end() ? -1 : found - objects_.begin();
}

BS_OBJECT& BS_OBJECT_LIST::GetOrAdd(std::string_view id) {
    // The lookup ignores ASCII case, so "ab12" finds an object stored as "AB12" and no duplicate
    // is made.
    if (BS_OBJECT* found = Find(id)) {
        return *found;
    }
    auto object = std::make_unique<BS_OBJECT>();
    object->id = AsciiUpper(id);
    // The picture is created from the new object's default state and null image set.
    object->icon = items_.CreatePicture(object->Picture());
    object->icon->SetPosition(kDefaultObjectPosition);
    BS_OBJECT& added = *object;
    objects_.push_back(std::move(object));
    // Indexed only after push_back, so a push_back that throws leaves no map entry pointing at a
    // freed object.
    byId_.emplace(added.id, &added);
    byPicture_.emplace(added.icon.get(), &added);
    return added;
}

BS_OBJECT* BS_OBJECT_LIST::Find(std::string_view id) {
    const auto found = byId_.find(id);
    return found == byId_.end() ? nullptr : found->second;
}

const BS_OBJECT* BS_OBJECT_LIST::Find(std::string_view id) const {
    const auto found = byId_.find(id);
    return found == byId_.end() ? nullptr : found->second;
}

BS_OBJECT* BS_OBJECT_LIST::FindByPicture(const MapPicture* picture) {
    const auto found = byPicture_.find(picture);
    return found == byPicture_.end() ? nullptr : found->second;
}

const BS_OBJECT* BS_OBJECT_LIST::FindByPicture(const MapPicture* picture) const {
    const auto found = byPicture_.find(picture);
    return found == byPicture_.end() ? nullptr : found->second;
}

void BS_OBJECT_LIST::Delete(std::size_t index) {
    if (index >= objects_.size()) {
        return;
    }
    const BS_OBJECT& object = *objects_[index];
    // The indexes are cleared before the erase, while the object, its id and its icon still exist.
    byId_.erase(object.id);
    byPicture_.erase(object.icon.get());
    objects_.erase(objects_.begin() + static_cast<std::ptrdiff_t>(index));
}

void BS_OBJECT_LIST::Clear() {
    // The maps are emptied first, so no index points into destroyed objects.
    byId_.clear();
    byPicture_.clear();
    objects_.clear();
}

}  // namespace nocturna
