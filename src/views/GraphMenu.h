#pragma once

#include <cstdint>
#include <functional>

#include <QMenu>

#include "storage/Colour.h"
#include "views/graph/GraphLook.h"

class QActionGroup;

namespace nocturna::views {

class TFrameGraph;

// The strip chart's popup menu: clearing the strip and every appearance setting. Each
// change is shown at once; the owner saves the settings with its own.
class GraphMenu final : public QMenu {
  public:
    explicit GraphMenu(TFrameGraph& frame);

  private:
    // Marks the gradient switch and the current kind as the menu opens.
    void ShowCurrent();
    void AddColourItem(const QString& text, Colour GraphLook::*field);
    void AddNumberItem(const QString& text, const QString& title, const QString& prompt,
                       std::int32_t GraphLook::*field);
    void AddKindItems();
    void Change(const std::function<void(GraphLook&)>& edit);

    TFrameGraph& frame_;
    QAction* gradient_ = nullptr;
    QActionGroup* kinds_ = nullptr;
};

}  // namespace nocturna::views
