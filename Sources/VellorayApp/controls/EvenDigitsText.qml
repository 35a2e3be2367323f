import QtQuick
import Velloray

// A short text whose digits all take the width of the widest one, so a count that changes
// ("9 of 4" to "10 of 4") does not make its neighbours shift. Qt 6.4 cannot ask a font for its
// tabular figures, so each character gets a box of its own.
Row {
    id: even

    property string text
    property color color: Theme.ink
    property font font

    readonly property real digitWidth: {
        let widest = 0;
        for (let digit = 0; digit <= 9; ++digit)
            widest = Math.max(widest, metrics.advanceWidth(String(digit)));
        return Math.ceil(widest);
    }

    Accessible.role: Accessible.StaticText
    Accessible.name: text

    FontMetrics {
        id: metrics
        font: even.font
    }

    Repeater {
        model: even.text.split("")
        Text {
            required property string modelData
            readonly property bool digit: modelData >= "0" && modelData <= "9"
            width: digit ? even.digitWidth : implicitWidth
            horizontalAlignment: Text.AlignHCenter
            text: modelData
            color: even.color
            font: even.font
            Accessible.ignored: true
        }
    }
}
