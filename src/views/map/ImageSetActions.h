#pragma once

#include <filesystem>

#include "map/ImageSet.h"

class QWidget;

namespace nocturna {
class IMAGE_LISTS;
}

namespace nocturna::app {

class ImageSetBrowser;

// What the map setup's set tabs do with the sets of the browser's kind. Each acts on the
// folders at once; true when a set was made, changed, deleted or cloned (the caller then
// rebuilds the list).

// "Создать": the editor, then a folder name made from the typed name, asked again while it
// begins with a digit or names a set of the list.
bool CreateImageSet(QWidget* owner, const ImageSetBrowser& sets);
// "Изменить": the selected set in the editor; after OK its folder is replaced and the
// program's cache loads it again, so the objects that show it take the new pictures.
bool ChangeImageSet(QWidget* owner, const ImageSetBrowser& sets, IMAGE_LISTS& cache);
// "Удалить": after the yes/no question, the selected set's folder with all it holds.
bool DeleteImageSet(QWidget* owner, const ImageSetBrowser& sets);
// "Клонировать набор картинок ...": the selected set's files into a new set of the name
// typed (proposed: the name + "_1"), asked again while that set exists.
bool CloneImageSet(QWidget* owner, const ImageSetBrowser& sets);

}  // namespace nocturna::app
