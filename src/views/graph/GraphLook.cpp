#include "views/graph/GraphLook.h"

#include "storage/SettingsCatalogue.h"

namespace nocturna::views {
namespace {

using namespace nocturna::settings;

// Every key with its field, in the order the keys have always been written. The catalogue
// names the keys and defaults of the main window's section; another owner's section takes
// the same keys.
template <typename Look, typename Visit>
void ForEachKey(Look& look, Visit&& visit) {
    visit(kGraphBackgroundColor, look.background);
    visit(kGraphGradientColor, look.gradient);
    visit(kGraphUseGradient, look.useGradient);
    visit(kGraphKind, look.kind);
    visit(kGraphFillColor, look.fill);
    visit(kGraphQHorLines, look.horizontalLines);
    visit(kGraphQVerLines, look.verticalLines);
    visit(kGraphQHorTextes, look.labels);
    visit(kGraphPenWidth, look.penWidth);
    visit(kGraphColor, look.graph);
    visit(kGraphTextBackgroundColor, look.textBackground);
    visit(kGraphTextColor, look.text);
    visit(kGraphAxiesColor, look.axes);
    visit(kGraphTextFrameColor, look.textFrame);
    visit(kGraphCurLineColor, look.currentLine);
}

template <typename Setting>
Setting InSection(const Setting& setting, std::string_view section) {
    Setting moved = setting;
    moved.section = section;
    return moved;
}

}  // namespace

GraphLook DefaultGraphLook() {
    GraphLook look;
    ForEachKey(look, [](const auto& setting, auto& field) { field = setting.defaultValue; });
    return look;
}

GraphLook LoadGraphLook(const TFastIniFile& store, std::string_view section) {
    GraphLook look;
    ForEachKey(look, [&](const auto& setting, auto& field) {
        field = Read(store, InSection(setting, section));
    });
    return look;
}

void SaveGraphLook(TFastIniFile& store, std::string_view section, const GraphLook& look) {
    ForEachKey(look, [&](const auto& setting, const auto& field) {
        Write(store, InSection(setting, section), field);
    });
}

}  // namespace nocturna::views
