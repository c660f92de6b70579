#pragma once

#include <cstddef>
#include <string_view>

namespace nocturna {

// An object may show the pictures of a named image set instead of the map's built-in ones.
// Unit sets live in the data folder's "Images", station sets in "ImagesBs"; both kinds
// share one cache, the kind only decides where a set is first looked for.
enum class ImageSetKind { Unit, Station };

std::string_view ImageSetFolderName(ImageSetKind kind);

// Image n of a set is section n of its "images.ini".
inline constexpr std::size_t kUnitImageUnavailable = 0;
inline constexpr std::size_t kUnitImageOn = 1;
inline constexpr std::size_t kUnitImageOff = 2;
inline constexpr std::size_t kUnitImageSelected = 3;
inline constexpr std::size_t kStationImageUnavailable = 0;
inline constexpr std::size_t kStationImageAvailable = 1;

// How many images a set of the kind is made with (4 for units, 2 for stations).
std::size_t ImagesOfKind(ImageSetKind kind);
// The set editor's caption of image n ("БУС недоступен" ...); empty beyond the kind's images.
std::string_view ImageCaption(ImageSetKind kind, std::size_t index);

// A loaded image set as the map's model sees it: only how many images it holds. The
// pictures themselves are the image library's business.
class ImageSet {
  public:
    virtual ~ImageSet() = default;
    virtual std::size_t ImageCount() const = 0;
};

// The program's cache of image sets (IMAGE_LISTS).
class ImageSetSource {
  public:
    virtual ~ImageSetSource() = default;
    // The cached set of that name, or the set loaded from the kind's folder; null when it
    // cannot be loaded.
    virtual const ImageSet* GetImageSet(std::string_view name, ImageSetKind kind) = 0;
};

}  // namespace nocturna
