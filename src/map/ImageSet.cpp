/*
 * Maps each image-set kind to its folder name, its image count and the set editor's captions,
 * taking counts and captions from the same two fixed tables so they always agree.
 */
#include "map/ImageSet.h"

#include <array>

namespace nocturna {
namespace {

constexpr std::array<std::string_view, 4> kUnitCaptions = {"БУС недоступен", "БУС включён",
                                                           "БУС выключен", "БУС выделен на карте"};
constexpr std::array<std::string_view, 2> kStationCaptions = {"БС недоступна", "БС доступна"};

}  // namespace

std::string_view ImageSetFolderName(ImageSetKind kind) {
    return kind == ImageSetKind::Unit ? "Images" : "ImagesBs";
}

std::size_t ImagesOfKind(ImageSetKind kind) {
    return kind == ImageSetKind::Unit ? kUnitCaptions.size() : kStationCaptions.size();
}

// Any kind other than Unit reads the station table; an index past the table's end, such as 2 for a
// station, gives an empty caption instead of reading out of range.
std::string_view ImageCaption(ImageSetKind kind, std::size_t index) {
    if (kind == ImageSetKind::Unit) {
        return index < kUnitCaptions.size() ? kUnitCaptions[index] : std::string_view{};
    }
    return index < kStationCaptions.size() ? kStationCaptions[index] : std::string_view{};
}

}  // namespace nocturna
