import QtQuick 2.12
import QtTest 1.12
import "qrc:/qml"

// The page host: pages with a close protocol are left only after they agree, others at once.
Item {
    id: root

    width: 400
    height: 300

    TestCase {
        id: test

        name: "NavUtil"
        when: windowShown

        readonly property url plainPage: Qt.resolvedUrl("pages/PlainPage.qml")
        readonly property url slowPage: Qt.resolvedUrl("pages/SlowPage.qml")

        Component {
            id: hostComponent

            NavUtil {
                anchors.fill: parent
            }
        }

        function createHost() {
            return createTemporaryObject(hostComponent, root)
        }

        function test_pageWithoutNavIsReplacedAtOnce() {
            var host = createHost()
            host.nav(plainPage)
            compare(host.currentPage.label, "plain")
            host.nav(plainPage, {"label": "second"})
            compare(host.currentPage.label, "second")
            compare(host.currentSource, plainPage.toString())
            compare(host.loaders.length, 1)
        }

        function test_slowPageIsLeftOnlyAfterItsContinuation() {
            var host = createHost()
            host.nav(slowPage)
            var slow = host.currentPage
            host.nav(plainPage)
            compare(slow.navCalls, 1)
            verify(host.leaving)
            compare(host.currentPage, slow)
            slow.release()
            verify(!host.leaving)
            compare(host.currentPage.label, "plain")
        }

        function test_requestsWhileLeavingAskThePageOnceAndTheNewestWins() {
            var host = createHost()
            host.nav(slowPage)
            var slow = host.currentPage
            host.nav(plainPage, {"label": "first"})
            host.nav(plainPage, {"label": "newest"})
            compare(slow.navCalls, 1)
            slow.release()
            compare(host.currentPage.label, "newest")
        }

        function test_aContinuationCalledTwiceNavigatesOnce() {
            var host = createHost()
            host.nav(slowPage)
            var slow = host.currentPage
            var runs = 0
            host.navTodo(function () {
                runs += 1
            })
            var continuation = slow.held
            continuation()
            continuation()
            compare(runs, 1)
        }

        function test_finishWaitsForThePageAndEndsNavigation() {
            var host = createHost()
            host.nav(slowPage)
            var slow = host.currentPage
            var finished = 0
            host.finish(function () {
                finished += 1
            })
            compare(finished, 0)
            host.nav(plainPage)
            compare(slow.navCalls, 1)
            slow.release()
            compare(finished, 1)
            compare(host.currentPage, slow)
            host.nav(plainPage)
            compare(host.currentPage, slow)
        }

        function test_aLaterFinishReplacesTheWaitingOne() {
            var host = createHost()
            host.nav(slowPage)
            var results = []
            host.finish(function () {
                results.push(0)
            })
            host.finish(function () {
                results.push(1)
            })
            host.currentPage.release()
            compare(results, [1])
        }

        function test_pushHidesAndPopShowsTheLoaderBelow() {
            var host = createHost()
            host.nav(plainPage, {"label": "bottom"})
            var bottom = host.loaders[0]
            host.push()
            compare(host.loaders.length, 2)
            verify(!bottom.visible)
            host.pop()
            compare(host.loaders.length, 1)
            verify(bottom.visible)
            compare(host.currentPage.label, "bottom")
        }
    }
}
