#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include <QWidget>

#include "storage/Clock.h"
#include "storage/Colour.h"
#include "storage/IniFile.h"
#include "views/GraphPainter.h"
#include "views/QtColour.h"
#include "views/graph/GraphLook.h"
#include "views/graph/GraphReadout.h"
#include "views/graph/GraphSamples.h"

namespace nocturna::views {

class GraphMenu;

// The strip chart: one sample per pixel column, newest on the right once the strip is full,
// moving left as samples arrive. The owner sets the range, the labels, the background and
// the kind, feeds samples and shows the readouts the mouse asks for; the operator sets the
// look from the popup menu.
class TFrameGraph final : public QWidget {
  public:
    using LabelText = std::function<QString(std::int32_t value)>;
    using ColumnHandler = std::function<void(int column)>;

    static constexpr std::int32_t kDefaultRange = 100;

    TFrameGraph(QWidget* parent, Clock& clock);

    // Appends a sample stamped with the local time. The strip is repainted once per turn of
    // the event loop however many samples arrive.
    void AddSample(std::int32_t value, Colour colour = kNoOwnColour);
    // "Очистить": every column empty, the strip starts again at the left.
    void Clear();

    // The appearance settings from and into the owner's section.
    void LoadSettings(const TFastIniFile& store, std::string_view section);
    void SaveSettings(TFastIniFile& store, std::string_view section) const;

    // The time of the sample in a column ("12 час 5 мин 7 cек"), empty where there is none.
    QString TimeReadout(int column) const;
    // A click on a column: empty for the first, then the whole seconds from the column
    // clicked before ("42 cек").
    QString DistanceReadout(int column);
    // Called with the column under the mouse as it moves, and with the column clicked.
    void SetMouseHandlers(ColumnHandler onMove, ColumnHandler onClick);

    void SetRange(std::int32_t range);
    void SetBottomValue(std::int32_t value);
    // Without a text function, labels show the value.
    void SetLabelText(LabelText text);
    void SetBackgroundColour(Colour colour);
    void SetKind(GraphKind kind);
    void SetLook(const GraphLook& look);

    const GraphLook& Look() const { return look_; }
    const GraphSamples& Samples() const { return samples_; }
    std::int32_t Range() const { return range_; }
    std::int32_t BottomValue() const { return bottomValue_; }
    QString LabelFor(std::int32_t value) const { return labelText_(value); }
    GraphMenu* Menu() const { return menu_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    Clock& clock_;
    GraphSamples samples_;
    GraphLook look_ = DefaultGraphLook();
    DistanceMeter distance_;
    std::int32_t range_ = kDefaultRange;
    std::int32_t bottomValue_ = 0;
    LabelText labelText_;
    GraphPaintCache paintCache_;
    ColumnHandler onMove_;
    ColumnHandler onClick_;
    GraphMenu* menu_ = nullptr;
};

}  // namespace nocturna::views
