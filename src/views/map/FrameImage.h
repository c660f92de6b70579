#pragma once

#include <filesystem>
#include <functional>

#include <QGroupBox>
#include <QImage>

class QLabel;
class QPushButton;

namespace nocturna::app {

// The picture frame of the image-set editors: a group box with the picture, "Загрузить" and
// the picture's size. It knows its file and its picture's width and height (0 without a
// file).
class TFrameImage final : public QGroupBox {
  public:
    TFrameImage(const QString& caption, QWidget* parent);

    // A file that cannot be loaded empties the frame. True when the picture loaded.
    bool LoadFile(const std::filesystem::path& file);
    void Clear();

    const std::filesystem::path& File() const { return file_; }
    int PictureWidth() const { return image_.width(); }
    int PictureHeight() const { return image_.height(); }

    QPushButton* LoadButton() const { return load_; }
    QLabel* PictureView() const { return picture_; }
    QLabel* SizeLabel() const { return size_; }

    // After every load, whether it succeeded or not.
    std::function<void()> onChanged;

  private:
    void AskFile();
    void Show();

    QLabel* picture_;
    QPushButton* load_;
    QLabel* size_;
    std::filesystem::path file_;
    QImage image_;
};

}  // namespace nocturna::app
