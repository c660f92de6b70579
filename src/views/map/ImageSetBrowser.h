#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QWidget>

#include "map/ImageSet.h"

class QLabel;
class QListWidget;

namespace nocturna::app {

// The list of the image sets of one kind, as their folders are found in the kind's folder,
// beside the previews of the selected set: its images stacked from the top, each below the
// previous one with a gap; images whose file is missing stay hidden.
class ImageSetBrowser final : public QWidget {
  public:
    ImageSetBrowser(ImageSetKind kind, std::filesystem::path kindFolder, int previewGap,
                    QWidget* parent);

    // The list from the folder again, nothing selected.
    void Rebuild();
    // Selects the set of exactly this name; nothing selected when there is none.
    void Select(const std::string& name);
    void ClearSelection();
    // Empty when nothing is selected.
    std::string SelectedName() const;
    std::filesystem::path SelectedFolder() const;
    std::vector<std::string> Names() const;

    ImageSetKind Kind() const { return kind_; }
    const std::filesystem::path& KindFolder() const { return kindFolder_; }
    QListWidget* List() const { return list_; }
    QLabel* Preview(std::size_t index) const { return previews_.at(index); }

    // After the selection changed, the previews shown.
    std::function<void()> onSelectionChanged;

  private:
    void ShowPreviews();

    ImageSetKind kind_;
    std::filesystem::path kindFolder_;
    int previewGap_;
    QListWidget* list_;
    QWidget* previewArea_;
    std::vector<QLabel*> previews_;
    std::vector<std::filesystem::path> sets_;
};

}  // namespace nocturna::app
