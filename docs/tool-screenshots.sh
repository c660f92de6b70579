#!/usr/bin/env bash
# Draws the label window, the label designer, the report preview and a report page into docs/
# with the real windows, offscreen (no display needed):
#   docs/tool-screenshots.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" --target tool_screenshots
QT_QPA_PLATFORM=offscreen "$build/tests/tools/tool_screenshots" docs
echo "docs/console-label.png docs/console-label-designer.png docs/console-report.png docs/report-page.png"
