import QtQuick
import Velloray

// One system symbol, drawn from the symbol font through the one table in CanvasRules.
Text {
    property string symbol
    property real size: 16

    text: CanvasRules.glyph(symbol)
    font.family: CanvasRules.symbolFont()
    font.pixelSize: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    Accessible.ignored: true
}
