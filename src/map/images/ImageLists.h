#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "map/ImageSet.h"
#include "map/MapReadReport.h"
#include "map/images/PngList.h"

namespace nocturna {

// The program's one cache of image sets, keyed by set name. A set is loaded from the folder
// of the kind it is first asked for and then serves both kinds; it stays until the program
// ends or the set editor reloads it.
class IMAGE_LISTS final : public ImageSetSource {
  public:
    // dataFolder holds "Images" and "ImagesBs".
    explicit IMAGE_LISTS(std::filesystem::path dataFolder);
    ~IMAGE_LISTS() override;

    IMAGE_LISTS(const IMAGE_LISTS&) = delete;
    IMAGE_LISTS& operator=(const IMAGE_LISTS&) = delete;

    // The loaded set of that name, or null.
    TPngList* Find(std::string_view name);
    // The cached set, or the set loaded from the kind's folder and cached; null when there
    // is no such set, its folder has no "images.ini", or it holds no section "0".
    TPngList* Get(std::string_view name, ImageSetKind kind);
    // Loads the set again into its cached object (objects that show it keep their
    // reference), after the set editor changed it. False, and the set unchanged, when it
    // cannot be loaded; a set not cached yet is only loaded.
    bool Reload(std::string_view name, ImageSetKind kind);

    const ImageSet* GetImageSet(std::string_view name, ImageSetKind kind) override {
        return Get(name, kind);
    }

    std::size_t Count() const { return sets_.size(); }
    // What loading found amiss (missing pictures, sections not read), since the last take.
    MapReadReport TakeReport();

  private:
    std::unique_ptr<TPngList> Load(std::string_view name, ImageSetKind kind);

    std::filesystem::path dataFolder_;
    std::map<std::string, std::unique_ptr<TPngList>, std::less<>> sets_;
    MapReadReport report_;
};

}  // namespace nocturna
