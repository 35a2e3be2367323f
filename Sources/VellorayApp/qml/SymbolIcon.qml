import QtQuick
import Velloray

// A system symbol by its name, drawn from the symbol font.
Text {
    property string symbol
    property int size: 12

    text: SystemSymbols.glyph(symbol)
    font.family: SystemSymbols.fontFamily
    font.pixelSize: size
    Accessible.ignored: true
}
