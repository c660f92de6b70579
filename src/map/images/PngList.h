#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <QImage>

#include "map/ImageSet.h"

namespace nocturna {

// One loaded image set: its images in section order, each with the file it came from, the
// set's image size, and the images at that size for list views.
class TPngList final : public ImageSet {
  public:
    TPngList(int width, int height);

    std::size_t ImageCount() const override { return images_.size(); }
    int Width() const { return width_; }
    int Height() const { return height_; }

    // Image n; beyond the set's images the placeholder of the set's size, so an object
    // whose state has no image in its set still shows that something is missing.
    const QImage& Image(std::size_t index) const;
    // The file image n was loaded from (as "images.ini" names it); empty beyond the images.
    const std::string& FileName(std::size_t index) const;
    // Image n scaled to the set's size.
    const QImage& ListImage(std::size_t index) const;

    void Add(QImage image, std::string fileName);
    // Takes another set's images and size, as a reload does; the revision changes.
    void Assign(TPngList&& other);
    // Changes whenever the images change, for caches of converted pictures.
    std::uint64_t Revision() const { return revision_; }

  private:
    struct Entry {
        QImage image;
        QImage listImage;
        std::string fileName;
    };

    const QImage& Placeholder() const;

    int width_;
    int height_;
    std::vector<Entry> images_;
    mutable QImage placeholder_;
    std::uint64_t revision_;
};

}  // namespace nocturna
