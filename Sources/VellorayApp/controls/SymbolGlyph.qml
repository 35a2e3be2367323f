import QtQuick
import Velloray

// One system symbol, drawn from the symbol font through the one symbol table (Symbols).
Text {
    property string symbol
    property real size: 16

    text: Symbols.glyph(symbol)
    font.family: Symbols.fontFamily
    font.pixelSize: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    Accessible.ignored: true
}
