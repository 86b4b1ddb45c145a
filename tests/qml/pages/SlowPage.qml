import QtQuick 2.12

// A page whose model takes its time to close: the host's continuation is held until release().
Item {
    property string label: "slow"
    property int navCalls: 0
    property var held: null

    function nav(continuation) {
        navCalls += 1
        held = continuation
    }

    function release() {
        held()
    }
}
